// SPDX-License-Identifier: MIT
// Lines that are neither plain keys nor plain headers, most of them found by the profile fuzz
// target: a rewrite gives every other line back byte for byte and every key reads the same
// before and after it. Each row writes Quelle/Input=1 into a file holding one such line.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "test_files.h"
#include "under_wine.h"

namespace {

using namespace std::string_literals;
using mx::test::ReadFile;
using mx::test::TempDir;
using mx::test::UnderWine;
using mx::test::WriteFile;

struct Key {
  const char* section;
  const char* key;
  const char* value;  // before and after the write
};

struct OddLineCase {
  const char* what;
  std::string file;
  std::vector<Key> keys;
  std::string rewritten;  // the whole file after the write
};

std::string Read(const std::string& path, const Key& k) {
  std::string buffer(256, '\0');
  const DWORD length = GetPrivateProfileStringA(k.section, k.key, "(missing)", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), path.c_str());
  buffer.resize(length);
  return buffer;
}

const std::vector<OddLineCase>& Cases() {
  static const std::vector<OddLineCase> cases = {
      // A header without its bracket is no header; the keys below it stay in the section above.
      {"a section header that never closes",
       "[Karte]\nTyp=3\n[Quelle\nInput=2\n[Other]\nk=v\n",
       {{"Karte", "Typ", "3"}, {"Karte", "Input", "2"}, {"Other", "k", "v"}},
       "[Karte]\nTyp=3\n[Quelle\nInput=2\n[Other]\nk=v\n[Quelle]\nInput=1\n"},
      // A NUL byte ends a line; the bytes on both sides of it stay.
      {"a header that never closes, cut by a NUL byte",
       "[Ka\0\0rte]\nTyp=12\n[Other]\nk=v\n"s,
       {{"Other", "k", "v"}, {"Karte", "Typ", "(missing)"}, {"", "Typ", "12"}},
       "[Ka\0\0rte]\nTyp=12\n[Other]\nk=v\n[Quelle]\nInput=1\n"s},
      // The name runs to the last ']' of the line, as Windows reads it; text behind it is no name.
      {"section names holding ']'",
       "[x]]\nk=1\n[a]b]\nk=2\n[f]g\nk=3\n[ h ] ]\nk=4\n",
       {{"x]", "k", "1"},
        {"x", "k", "(missing)"},
        {"a]b", "k", "2"},
        {"a", "k", "(missing)"},
        {"f", "k", "3"},
        {"h ]", "k", "4"}},
       "[x]]\nk=1\n[a]b]\nk=2\n[f]g\nk=3\n[ h ] ]\nk=4\n[Quelle]\nInput=1\n"},
      {"text behind a header's bracket",
       "[Karte] ; the card\nTyp=1\n[Quelle]x\nInput=3\n",
       {{"Karte", "Typ", "1"}},
       "[Karte] ; the card\nTyp=1\n[Quelle]x\nInput=1\n"},
      // Windows reads "[Quelle" as a key here; the service takes a line that opens a header and
      // never closes it for text, as every header that never closes: no key, kept as it is.
      {"an open header holding '='",
       "[Karte]\nTyp=1\n[Quelle=2\n",
       {{"Karte", "Typ", "1"}, {"Karte", "[Quelle", "(missing)"}},
       "[Karte]\nTyp=1\n[Quelle=2\n[Quelle]\nInput=1\n"},
      {"comments and a last line without a line end",
       "; first\n[Karte]\nTyp=1\n; last",
       {{"Karte", "Typ", "1"}},
       "; first\n[Karte]\nTyp=1\n; last\n[Quelle]\nInput=1\n"},
      {"a section of the same name twice",
       "[Quelle]\nA=1\n[Karte]\nTyp=2\n[quelle]\nInput=3\n",
       {{"Quelle", "A", "1"}, {"Karte", "Typ", "2"}},
       "[Quelle]\nA=1\n[Karte]\nTyp=2\n[quelle]\nInput=1\n"},
      // The signature is a mark of the file, not text; a rewrite keeps it.
      {"a UTF-8 signature at the start",
       "\xEF\xBB\xBF[Karte]\nTyp=4\n",
       {{"Karte", "Typ", "4"}},
       "\xEF\xBB\xBF[Karte]\nTyp=4\n[Quelle]\nInput=1\n"},
      {"a first key beginning with the signature's bytes",
       " \xEF\xBB\xBFkey=1\n[Karte]\nTyp=2\n",
       {{"", "\xEF\xBB\xBFkey", "1"}, {"Karte", "Typ", "2"}},
       " \xEF\xBB\xBFkey=1\n[Karte]\nTyp=2\n[Quelle]\nInput=1\n"},
      // Only the first signature is a mark; a second one is the start of the first line.
      {"two signatures",
       "\xEF\xBB\xBF\xEF\xBB\xBFkey=1\n[Karte\nTyp=2\n",
       {{"", "\xEF\xBB\xBFkey", "1"}, {"", "Typ", "2"}},
       "\xEF\xBB\xBF\xEF\xBB\xBFkey=1\n[Karte\nTyp=2\n[Quelle]\nInput=1\n"},
  };
  return cases;
}

// Under Wine the same rows meet Wine's kernel32, which rewrites the whole file from what it
// parsed (CR LF, no blank lines, nothing behind a header's bracket) and reads some odd lines as
// Windows does; these rows expect Wine's result, with the reason, as Wine's tests mark todo_wine.
struct WineOddLine {
  const char* what;  // the row of Cases()
  const char* why;
  std::vector<std::string> before;  // the values of the row's keys before the write
  std::string rewritten;
  std::vector<std::string> after;  // and after it
};

constexpr const char* kWineRewrites = "Wine rewrites the file from what it parsed";

const std::vector<WineOddLine>& WineRows() {
  // clang-format off
  static const std::vector<WineOddLine> rows = {
      {"a section header that never closes", kWineRewrites, {"3", "2", "v"},
       "[Karte]\r\nTyp=3\r\n[Quelle\r\nInput=2\r\n[Other]\r\nk=v\r\n[Quelle]\r\nInput=1\r\n", {"3", "2", "v"}},
      {"a header that never closes, cut by a NUL byte",
       "Wine ends the line at the NUL byte and drops the rest: the header reads [Ka], and the bytes behind the NUL are lost",
       {"v", "(missing)", "(missing)"}, "[Ka]\r\nTyp=12\r\n[Other]\r\nk=v\r\n[Quelle]\r\nInput=1\r\n",
       {"v", "(missing)", "(missing)"}},
      {"section names holding ']'", "Wine drops the text behind a header's bracket",
       {"1", "(missing)", "2", "(missing)", "3", "4"},
       "[x]]\r\nk=1\r\n[a]b]\r\nk=2\r\n[f]\r\nk=3\r\n[h ]]\r\nk=4\r\n[Quelle]\r\nInput=1\r\n",
       {"1", "(missing)", "2", "(missing)", "3", "4"}},
      {"text behind a header's bracket", "Wine drops the text behind a header's bracket", {"1"},
       "[Karte]\r\nTyp=1\r\n[Quelle]\r\nInput=1\r\n", {"1"}},
      {"an open header holding '='", "Wine reads \"[Quelle\" as a key, as Windows does", {"1", "2"},
       "[Karte]\r\nTyp=1\r\n[Quelle=2\r\n[Quelle]\r\nInput=1\r\n", {"1", "2"}},
      {"comments and a last line without a line end", kWineRewrites, {"1"},
       "; first\r\n[Karte]\r\nTyp=1\r\n; last\r\n[Quelle]\r\nInput=1\r\n", {"1"}},
      {"a section of the same name twice", "Wine writes into the first of two sections of one name", {"1", "2"},
       "[Quelle]\r\nA=1\r\nInput=1\r\n[Karte]\r\nTyp=2\r\n[quelle]\r\nInput=3\r\n", {"1", "2"}},
      {"a UTF-8 signature at the start", kWineRewrites, {"4"},
       "\xEF\xBB\xBF[Karte]\r\nTyp=4\r\n[Quelle]\r\nInput=1\r\n", {"4"}},
      {"a first key beginning with the signature's bytes",
       "Wine drops the blank before the key; the rewritten file then starts with the signature's bytes, "
       "which the next read takes for a signature, and the key is lost",
       {"1", "2"}, "\xEF\xBB\xBFkey=1\r\n[Karte]\r\nTyp=2\r\n[Quelle]\r\nInput=1\r\n", {"(missing)", "2"}},
      {"two signatures", "Wine takes both signatures off the first key's name", {"(missing)", "2"},
       "\xEF\xBB\xBF\xEF\xBB\xBFkey=1\r\n[Karte\r\nTyp=2\r\n[Quelle]\r\nInput=1\r\n", {"(missing)", "2"}},
  };
  // clang-format on
  return rows;
}

const WineOddLine* WineRowFor(const char* what) {
  if (!UnderWine()) return nullptr;
  for (const WineOddLine& row : WineRows())
    if (std::string(row.what) == what) return &row;
  return nullptr;
}

// The values the row's keys read: the row's own, or Wine's where it differs.
std::vector<std::string> Expected(const OddLineCase& c, const std::vector<std::string>* wine) {
  if (wine != nullptr) return *wine;
  std::vector<std::string> values;
  for (const Key& k : c.keys) values.emplace_back(k.value);
  return values;
}

TEST(ProfileOddLinesTest, RewriteKeepsEveryOtherLineAndEveryKeyReadsTheSame) {
  RecordProperty("profile_odd_line_cases", static_cast<int>(Cases().size()));  // for docs/reliability.md
  for (const OddLineCase& c : Cases()) {
    const WineOddLine* wine = WineRowFor(c.what);
    const std::string what = wine != nullptr ? std::string(c.what) + " (todo_wine: " + wine->why + ")" : c.what;
    const auto before = Expected(c, wine != nullptr ? &wine->before : nullptr);
    const auto after = Expected(c, wine != nullptr ? &wine->after : nullptr);
    TempDir dir;
    const std::string path = dir / "mx.ini";
    WriteFile(path, c.file);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const Key& k = c.keys[i];
      EXPECT_EQ(Read(path, k), before[i]) << what << ": [" << k.section << "] " << k.key;
    }

    ASSERT_TRUE(WritePrivateProfileStringA("Quelle", "Input", "1", path.c_str())) << what;
    EXPECT_EQ(ReadFile(path), wine != nullptr ? wine->rewritten : c.rewritten) << what;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const Key& k = c.keys[i];
      EXPECT_EQ(Read(path, k), after[i]) << what << ", after the write: [" << k.section << "] " << k.key;
    }
    EXPECT_EQ(Read(path, {"Quelle", "Input", ""}), "1") << what;

    // What the first rewrite wrote reads as it was meant: a second one keeps every key again.
    ASSERT_TRUE(WritePrivateProfileStringA("Quelle", "Input", "2", path.c_str())) << what;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const Key& k = c.keys[i];
      EXPECT_EQ(Read(path, k), after[i]) << what << ", rewritten twice: [" << k.section << "] " << k.key;
    }
  }
}

}  // namespace
