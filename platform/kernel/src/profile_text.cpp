#include "profile_text.h"

// Narrow text in the ANSI code page, taken byte for byte. Debian's header keeps the template
// bodies behind SI_IMPLEMENTATION for its 64-bit library; compiling them here serves every
// build, the 32-bit one included.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <string_view>

namespace mx::kernel {
namespace {

// SimpleIni attaches a comment to the entry after it, so comments after the last entry would be
// lost by a rewrite; this section, added behind the text, carries them. It never reaches a file.
constexpr char kEndSection[] = "\x01" "end of profile";
constexpr char kEndSectionLine[] = "[\x01" "end of profile]\n";

bool SameName(const char* a, const char* b) {
  const SI_NoCase<char> less;
  return !less(a, b) && !less(b, a);
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Windows keeps a line without '=' as a key with no value. SimpleIni drops such lines (and with
// its key-only option gives them the value of the line before), so they become "line=" here:
// an empty value, which a rewrite keeps. A NUL byte ends a line: SimpleIni would stop at the
// first one and a rewrite would drop every line behind it.
std::string WithExplicitValues(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 16 + 32);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && !IsLineEnd(bytes[end]) && bytes[end] != '\0') ++end;
    const std::string_view line(bytes.data() + start, end - start);
    text.append(line);
    const std::size_t first = line.find_first_not_of(" \t");
    const bool needsValue = first != std::string_view::npos && line[first] != ';' && line[first] != '#' &&
                            line[first] != '[' && line.find('=') == std::string_view::npos;
    if (needsValue) text += '=';
    if (end == bytes.size()) break;
    text += bytes[end] == '\0' ? '\n' : bytes[end];
    start = end + 1;
  }
  return text;
}

// SimpleIni puts two blank lines between sections; one is the usual layout.
std::string WithSingleBlankLines(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  int lineEnds = 0;
  for (char c : text) {
    lineEnds = c == '\n' ? lineEnds + 1 : 0;
    if (lineEnds <= 2) result += c;
  }
  return result;
}

template <typename Names>
void SortInFileOrder(Names& names) {
  names.sort(CSimpleIniA::Entry::LoadOrder());
}

}  // namespace

struct ProfileText::Store {
  // Not UTF-8 (bytes stay bytes); duplicate keys kept, the first one is read, as Windows
  // reads; no multi-line values, which Windows does not know.
  CSimpleIniA ini{false, true, false};
  Store() { ini.SetSpaces(false); }  // key=value, the Windows layout

  // The file's spelling of a section or key name, so a rewrite does not change it.
  const char* SectionSpelling(const std::string& section) const {
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& entry : sections) {
      if (SameName(entry.pItem, section.c_str())) return entry.pItem;
    }
    return section.c_str();
  }
  const char* KeySpelling(const char* section, const std::string& key) const {
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section, keys);
    for (const auto& entry : keys) {
      if (SameName(entry.pItem, key.c_str())) return entry.pItem;
    }
    return key.c_str();
  }
};

ProfileText::ProfileText() : m_store(std::make_unique<Store>()) {}
ProfileText::~ProfileText() = default;

bool ProfileText::Parse(const std::string& bytes) {
  std::string text = WithExplicitValues(bytes);
  text += '\n';
  text += kEndSectionLine;
  if (m_store->ini.LoadData(text) < 0) {
    m_store->ini.Reset();
    return false;
  }
  return true;
}

std::string ProfileText::Serialise() {
  CSimpleIniA& ini = m_store->ini;
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  for (const auto& entry : sections) {
    if (std::string_view(entry.pItem) == kEndSection && entry.pComment == nullptr) {
      ini.Delete(kEndSection, nullptr);
    }
  }
  std::string text;
  ini.Save(text);
  const std::size_t end = text.find(kEndSectionLine);
  if (end != std::string::npos) text.erase(end, sizeof kEndSectionLine - 1);
  return WithSingleBlankLines(text);
}

const char* ProfileText::Value(const std::string& section, const std::string& key) const {
  if (section == kEndSection) return nullptr;
  return m_store->ini.GetValue(section.c_str(), key.c_str(), nullptr);
}

std::vector<std::string> ProfileText::SectionNames() const {
  CSimpleIniA::TNamesDepend sections;
  m_store->ini.GetAllSections(sections);
  SortInFileOrder(sections);
  std::vector<std::string> names;
  for (const auto& entry : sections) {
    // The nameless section holds the lines above the first header, which no name reaches.
    if (entry.pItem[0] != '\0' && std::string_view(entry.pItem) != kEndSection) names.emplace_back(entry.pItem);
  }
  return names;
}

std::vector<std::string> ProfileText::KeyNames(const std::string& section) const {
  std::vector<std::string> names;
  if (section == kEndSection) return names;
  CSimpleIniA::TNamesDepend keys;
  m_store->ini.GetAllKeys(section.c_str(), keys);
  SortInFileOrder(keys);
  for (const auto& entry : keys) names.emplace_back(entry.pItem);
  return names;
}

void ProfileText::SetValue(const std::string& section, const std::string& key, const std::string& value) {
  // Copies: the spellings point into the store, which SetValue changes.
  const std::string sectionName = m_store->SectionSpelling(section);
  const std::string keyName = m_store->KeySpelling(sectionName.c_str(), key);
  // Replacing keeps the key's place (that of its first occurrence) and its comment.
  m_store->ini.SetValue(sectionName.c_str(), keyName.c_str(), value.c_str(), nullptr, true);
}

bool ProfileText::DeleteKey(const std::string& section, const std::string& key) {
  if (Value(section, key) == nullptr) return false;
  return m_store->ini.Delete(section.c_str(), key.c_str());
}

bool ProfileText::DeleteSection(const std::string& section) {
  if (section == kEndSection || m_store->ini.GetSection(section.c_str()) == nullptr) return false;
  return m_store->ini.Delete(section.c_str(), nullptr);
}

}  // namespace mx::kernel
