// SPDX-License-Identifier: MIT
// The profile service on arbitrary file contents. The input is the settings file's bytes, with
// a few bytes at its end choosing which of the program's two keys is written and the number
// written. Every input: read both keys as the settings store does, write one, then check that the
// file still reads back every other section and key it held, with the value it had, and the
// written key with its new value. A write the service refuses must leave the file byte for byte.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "mx/win_profile.h"

namespace {

namespace fs = std::filesystem;

// A directory of this process for the settings file, removed when the fuzzer ends.
class WorkDir {
 public:
  WorkDir() {
    const char* shm = "/dev/shm";
    std::string pattern = (fs::is_directory(shm) ? std::string(shm) : fs::temp_directory_path().string()) +
                          "/muxaphon-fuzz-profile-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    m_dir = pattern;
    m_file = m_dir + "/mx.ini";
  }
  ~WorkDir() {
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }
  const std::string& file() const { return m_file; }

 private:
  std::string m_dir;
  std::string m_file;
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Names as the service lists them: each ended by a null, the list by a second one.
std::vector<std::string> NameList(LPCSTR section, const std::string& file, std::size_t capacity) {
  std::vector<char> buffer(capacity);
  const DWORD length =
      GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
  if (length + 2u > buffer.size() && length != 0) std::abort();  // the list must have fitted
  std::vector<std::string> names;
  for (std::size_t at = 0; at < length;) {
    std::string name(buffer.data() + at);
    at += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}

std::string Value(const std::string& section, const std::string& key, const std::string& file, std::size_t capacity) {
  std::vector<char> buffer(capacity);
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01missing", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), file.c_str());
  if (length >= buffer.size() || buffer[length] != '\0') std::abort();
  return std::string(buffer.data(), length);
}

// Every section and key the file holds, by lower-case name (names match without regard to
// case, and the first of two equal keys is the one read), with the value read.
using Contents = std::map<std::pair<std::string, std::string>, std::string>;

Contents ReadAll(const std::string& file, std::size_t capacity) {
  Contents contents;
  std::vector<std::string> sections = NameList(nullptr, file, capacity);
  sections.emplace_back("");  // the lines above the first section header
  for (const std::string& section : sections) {
    for (const std::string& key : NameList(section.c_str(), file, capacity)) {
      contents.emplace(std::pair{Lower(section), Lower(key)}, Value(section, key, file, capacity));
    }
  }
  return contents;
}

// For messages: the text with control characters and bytes above 0x7e as \xNN.
std::string Shown(const std::string& text) {
  std::string shown;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", c);
    shown += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : std::string(escape);
  }
  return shown;
}

std::string FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The spellings a settings store might use for its two keys.
struct Target {
  const char* section;
  const char* key;
};
constexpr Target kTargets[] = {
    {"Karte", "Typ"},
    {"Quelle", "Input"},
    {"KARTE", "typ"},
    {" Quelle ", " Input "},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static WorkDir work;
  const std::string& file = work.file();
  FuzzedDataProvider input(data, size);
  const Target target = kTargets[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kTargets) - 1)];
  const int number = input.ConsumeIntegral<int>();
  const std::string content = input.ConsumeRemainingBytesAsString();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  // Nothing read can be longer than the file; a name list at most doubles it (a null per name).
  const std::size_t capacity = 2 * content.size() + 64;

  // As the settings store reads: a four-character buffer, so at most three characters.
  for (const Target& t : {kTargets[0], kTargets[1]}) {
    char small[4];
    const DWORD length = GetPrivateProfileStringA(t.section, t.key, "0", small, sizeof small, file.c_str());
    if (length > 3 || small[length] != '\0') std::abort();
  }

  const Contents before = ReadAll(file, capacity);
  const std::string text = std::to_string(number);
  if (!WritePrivateProfileStringA(target.section, target.key, text.c_str(), file.c_str())) {
    if (FileBytes(file) != content) std::abort();  // a refused write changes nothing
    return 0;
  }
  const std::string written = FileBytes(file);
  const Contents after = ReadAll(file, written.size() * 2 + 64);

  auto trimmed = [](std::string name) {
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    return Lower(name);
  };
  const std::pair writtenKey{trimmed(target.section), trimmed(target.key)};
  for (const auto& [name, value] : before) {
    if (name == writtenKey) continue;
    const auto found = after.find(name);
    if (found == after.end()) {
      std::fprintf(stderr, "lost [%s] %s\n", Shown(name.first).c_str(), Shown(name.second).c_str());
      std::abort();
    }
    if (found->second != value) {
      std::fprintf(stderr, "changed [%s] %s: \"%s\" became \"%s\"\n", Shown(name.first).c_str(),
                   Shown(name.second).c_str(), Shown(value).c_str(), Shown(found->second).c_str());
      std::abort();
    }
  }
  const auto readBack = after.find(writtenKey);
  if (readBack == after.end() || readBack->second != text) {
    std::fprintf(stderr, "written [%s] %s does not read back\n", target.section, target.key);
    std::abort();
  }
  return 0;
}
