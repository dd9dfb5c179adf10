// Lines that are neither plain keys nor plain headers, most of them found by the profile fuzz
// target: a rewrite gives every other line back byte for byte and every key reads the same
// before and after it. Each row writes Quelle/Input=1 into a file holding one such line.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "test_files.h"

namespace {

using namespace std::string_literals;
using mx::test::ReadFile;
using mx::test::TempDir;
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
       "[Karte]\nTyp=3\n[Quelle\nInput=2\n[Other]\nk=v\n\n[Quelle]\nInput=1\n"},
      // A NUL byte ends a line; the bytes on both sides of it stay.
      {"a header that never closes, cut by a NUL byte",
       "[Ka\0\0rte]\nTyp=12\n[Other]\nk=v\n"s,
       {{"Other", "k", "v"}, {"Karte", "Typ", "(missing)"}, {"", "Typ", "12"}},
       "[Ka\0\0rte]\nTyp=12\n[Other]\nk=v\n\n[Quelle]\nInput=1\n"s},
      {"text behind a header's bracket",
       "[Karte] ; the card\nTyp=1\n[Quelle]x\nInput=3\n",
       {{"Karte", "Typ", "1"}},
       "[Karte] ; the card\nTyp=1\n[Quelle]x\nInput=1\n"},
      // Windows reads "[Quelle" as a key here; the parser underneath skips a line that opens a
      // header and never closes it, so the line is no key.
      {"an open header holding '='",
       "[Karte]\nTyp=1\n[Quelle=2\n",
       {{"Karte", "Typ", "1"}, {"Karte", "[Quelle", "(missing)"}},
       "[Karte]\nTyp=1\n[Quelle=2\n\n[Quelle]\nInput=1\n"},
      {"comments and a last line without a line end",
       "; first\n[Karte]\nTyp=1\n; last",
       {{"Karte", "Typ", "1"}},
       "; first\n[Karte]\nTyp=1\n; last\n\n[Quelle]\nInput=1\n"},
      {"a section of the same name twice",
       "[Quelle]\nA=1\n[Karte]\nTyp=2\n[quelle]\nInput=3\n",
       {{"Quelle", "A", "1"}, {"Karte", "Typ", "2"}},
       "[Quelle]\nA=1\n[Karte]\nTyp=2\n[quelle]\nInput=1\n"},
      // The signature is a mark of the file, not text; a rewrite keeps it.
      {"a UTF-8 signature at the start",
       "\xEF\xBB\xBF[Karte]\nTyp=4\n",
       {{"Karte", "Typ", "4"}},
       "\xEF\xBB\xBF[Karte]\nTyp=4\n\n[Quelle]\nInput=1\n"},
      {"a first key beginning with the signature's bytes",
       " \xEF\xBB\xBFkey=1\n[Karte]\nTyp=2\n",
       {{"", "\xEF\xBB\xBFkey", "1"}, {"Karte", "Typ", "2"}},
       " \xEF\xBB\xBFkey=1\n[Karte]\nTyp=2\n\n[Quelle]\nInput=1\n"},
      // Only the first signature is a mark; a second one is the start of the first line.
      {"two signatures",
       "\xEF\xBB\xBF\xEF\xBB\xBFkey=1\n[Karte\nTyp=2\n",
       {{"", "\xEF\xBB\xBFkey", "1"}, {"", "Typ", "2"}},
       "\xEF\xBB\xBF\xEF\xBB\xBFkey=1\n[Karte\nTyp=2\n\n[Quelle]\nInput=1\n"},
  };
  return cases;
}

TEST(ProfileOddLinesTest, RewriteKeepsEveryOtherLineAndEveryKeyReadsTheSame) {
  RecordProperty("profile_odd_line_cases", static_cast<int>(Cases().size()));  // for docs/reliability.md
  for (const OddLineCase& c : Cases()) {
    TempDir dir;
    const std::string path = dir / "mx.ini";
    WriteFile(path, c.file);
    for (const Key& k : c.keys) EXPECT_EQ(Read(path, k), k.value) << c.what << ": [" << k.section << "] " << k.key;

    ASSERT_TRUE(WritePrivateProfileStringA("Quelle", "Input", "1", path.c_str())) << c.what;
    EXPECT_EQ(ReadFile(path), c.rewritten) << c.what;
    for (const Key& k : c.keys) {
      EXPECT_EQ(Read(path, k), k.value) << c.what << ", after the write: [" << k.section << "] " << k.key;
    }
    EXPECT_EQ(Read(path, {"Quelle", "Input", ""}), "1") << c.what;

    // What the first rewrite wrote reads as it was meant: a second one keeps every key again.
    ASSERT_TRUE(WritePrivateProfileStringA("Quelle", "Input", "2", path.c_str())) << c.what;
    for (const Key& k : c.keys) {
      EXPECT_EQ(Read(path, k), k.value) << c.what << ", rewritten twice: [" << k.section << "] " << k.key;
    }
  }
}

}  // namespace
