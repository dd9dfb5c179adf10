// SPDX-License-Identifier: MIT
// The start-up code: the Windows command line built from argv, cut as Windows cuts it, and
// handed to AfxWinMain.
#include "mx/startup.h"

#include <algorithm>
#include <string_view>

#include "afx/app.h"
#include "program_title.h"

namespace mx::framework {
namespace {

// Compared unsigned: bytes of 0x80 and above are never blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The extent of the program name at the start of a command line, and the name itself.
struct ProgramNamePart {
  std::size_t end = 0;  // first character behind the name (and its closing quote)
  std::string_view name;
};

ProgramNamePart FindProgramName(std::string_view text) {
  if (!text.empty() && text.front() == '"') {
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return {text.size(), text.substr(1)};
    return {close + 1, text.substr(1, close - 1)};
  }
  const auto blank = std::find_if(text.begin(), text.end(), IsBlankOrControl);
  const auto length = static_cast<std::size_t>(blank - text.begin());
  return {length, text.substr(0, length)};
}

std::string g_programTitle;

}  // namespace

LPSTR SkipProgramName(LPSTR lpCommandLine) {
  static char empty[] = "";
  if (lpCommandLine == nullptr) return empty;
  LPSTR p = lpCommandLine + FindProgramName(lpCommandLine).end;
  while (*p != '\0' && IsBlankOrControl(*p)) ++p;
  return p;
}

std::string BuildCommandLine(int argc, const char* const* argv) {
  std::string line = "\"";
  if (argc > 0 && argv[0] != nullptr) {
    for (const char* p = argv[0]; *p != '\0'; ++p)
      if (*p != '"') line += *p;
  }
  line += '"';
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  return line;
}

std::string ProgramTitle(const std::string& commandLine) {
  std::string_view name = FindProgramName(commandLine).name;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.size() > 4) {
    std::string ext(name.substr(name.size() - 4));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (ext == ".exe") name.remove_suffix(4);
  }
  return std::string(name);
}

void SetProgramTitle(const char* title) { g_programTitle = title; }

const char* GetProgramTitle() { return g_programTitle.c_str(); }

int StartFromCommandLine(HINSTANCE hInstance, LPSTR lpCommandLine, int nCmdShow) {
  SetProgramTitle(ProgramTitle(lpCommandLine != nullptr ? lpCommandLine : "").c_str());
  return AfxWinMain(hInstance, nullptr, SkipProgramName(lpCommandLine), nCmdShow);
}

}  // namespace mx::framework
