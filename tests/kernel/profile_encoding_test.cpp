// SPDX-License-Identifier: MIT
// A profile file in UTF-16 LE (its byte-order mark FF FE, as Notepad's "Unicode" saves one) is
// read in the ANSI code page, as Windows' ANSI profile functions read it, and a write keeps it
// UTF-16: lines the write adds or changes are UTF-16 too, every other line keeps its units.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "test_files.h"

namespace {

using namespace std::string_literals;
using mx::test::ReadFile;
using mx::test::TempDir;
using mx::test::WriteFile;

// The file's bytes for TEXT in UTF-16 LE: ASCII as it is, \u escapes for the rest.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string Read(const std::string& path, const char* section, const char* key) {
  char buffer[64] = {};
  const DWORD length = GetPrivateProfileStringA(section, key, "-", buffer, sizeof buffer, path.c_str());
  return std::string(buffer, length);
}

struct ReadCase {
  const char* what;
  std::u16string text;
  const char* section;
  const char* key;
  std::string value;  // in Windows-1252
};

const ReadCase kReadCases[] = {
    {"a key", u"[Karte]\r\nTyp=7\r\n[Quelle]\r\nInput=2\r\n", "Quelle", "Input", "2"},
    {"names without regard to case", u"[karte]\r\ntyp = 5\r\n", "Karte", "Typ", "5"},
    {"letters of the code page", u"[Karte]\r\nName=Gr\u00FC\u00DFe \u20AC\r\n", "Karte", "Name",
     "Gr\xFC\xDF"
     "e \x80"},
    {"letters it has not", u"[Karte]\r\nName=\u65E5\u672C\r\n", "Karte", "Name", "??"},
    {"a character beyond the BMP: a pair of surrogates", u"[Karte]\r\nName=a\U0001F600b\r\n", "Karte", "Name", "a??b"},
    {"a header in letters of the code page", u"[St\u00E4rke]\r\nWert=3\r\n", "St\xE4rke", "Wert", "3"},
    {"LF line ends", u"[Karte]\nTyp=4\n", "Karte", "Typ", "4"},
};

TEST(ProfileEncodingTest, AUtf16LeFileReadsInTheAnsiCodePage) {
  for (const ReadCase& c : kReadCases) {
    TempDir dir;
    const std::string path = dir / "mx.ini";
    WriteFile(path, Utf16Le(c.text));
    EXPECT_EQ(Read(path, c.section, c.key), c.value) << c.what;
    WriteFile(path, Utf16Le(c.text) + "x");  // a byte left over behind the last unit
    EXPECT_EQ(Read(path, c.section, c.key), c.value) << c.what << ", odd length";
  }
}

TEST(ProfileEncodingTest, AUtf16LeFileListsItsSectionNames) {
  TempDir dir;
  const std::string path = dir / "mx.ini";
  WriteFile(path, Utf16Le(u"[Karte]\r\nTyp=7\r\n[Quelle]\r\nInput=2\r\n"));
  char names[64] = {};
  const DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", names, sizeof names, path.c_str());
  EXPECT_EQ(std::string(names, length), "Karte\0Quelle\0"s);
}

struct WriteCase {
  const char* what;
  std::u16string before;
  const char* section;
  const char* key;
  const char* value;  // in Windows-1252
  std::u16string after;
};

const WriteCase kWriteCases[] = {
    {"a value replaced", u"[Karte]\r\nTyp=7\r\n[Quelle]\r\nInput=2\r\n", "Karte", "Typ", "9",
     u"[Karte]\r\nTyp=9\r\n[Quelle]\r\nInput=2\r\n"},
    {"a new section", u"[Karte]\r\nTyp=7\r\n", "Quelle", "Input", "3", u"[Karte]\r\nTyp=7\r\n[Quelle]\r\nInput=3\r\n"},
    {"a value in letters of the code page", u"[Karte]\r\nTyp=7\r\n", "Karte", "Name", "\xE4\x80",
     u"[Karte]\r\nTyp=7\r\nName=\u00E4\u20AC\r\n"},
    {"a line in letters the code page has not", u"[Karte]\r\nName=\u65E5\u672C\r\nTyp=7\r\n", "Karte", "Typ", "1",
     u"[Karte]\r\nName=\u65E5\u672C\r\nTyp=1\r\n"},
};

TEST(ProfileEncodingTest, AWriteKeepsAUtf16LeFileUtf16AndItsOtherLinesAsTheyWere) {
  for (const WriteCase& c : kWriteCases) {
    TempDir dir;
    const std::string path = dir / "mx.ini";
    WriteFile(path, Utf16Le(c.before));
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str())) << c.what;
    EXPECT_EQ(ReadFile(path), Utf16Le(c.after)) << c.what;
    EXPECT_EQ(Read(path, c.section, c.key), c.value) << c.what;
  }
}

}  // namespace
