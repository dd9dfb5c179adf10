// Lines the profile parser underneath cannot hold as they are, each found by the profile fuzz
// target: a rewrite must give every other line back and every key must read the same before
// and after it. Each row writes Quelle/Input=1 into a file holding one such line.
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
      // As on Windows, a header without its bracket is a key of the section above it.
      {"a section header that never closes",
       "[Karte]\nTyp=3\n[Quelle\nInput=2\n[Other]\nk=v\n",
       {{"Karte", "Typ", "3"}, {"Karte", "Input", "2"}, {"Other", "k", "v"}},
       "[Karte]\nTyp=3\n\n[Quelle\nInput=2\n\n[Other]\nk=v\n\n[Quelle]\nInput=1\n"},
      {"a header that never closes, cut by a NUL byte",
       "[Ka\0\0rte]\nTyp=12\n[Other]\nk=v\n"s,
       {{"Other", "k", "v"}, {"Karte", "Typ", "(missing)"}},
       "[Ka\n\nrte]=\nTyp=12\n\n[Other]\nk=v\n\n[Quelle]\nInput=1\n"},
      // The parser's helper section (what carries trailing comments) must not eat a value.
      {"a value holding the helper section's header",
       "[Karte]\nTyp=1[\x01" "end of profile]\nKey=x\n",
       {{"Karte", "Typ", "1[\x01" "end of profile]"}, {"Karte", "Key", "x"}},
       "[Karte]\nTyp=1[\x01" "end of profile]\nKey=x\n\n[Quelle]\nInput=1\n"},
      {"a header naming the helper section",
       "[\x01" "end of profile]\nk=v\n[Karte]\nTyp=1\n",
       {{"Karte", "Typ", "1"}},
       "[\x01" "end of profile]\n\nk=v\n\n[Karte]\nTyp=1\n\n[Quelle]\nInput=1\n"},
      {"comments that begin with the parser's own mark",
       "; first\n;\x02 marked\n[Karte]\nTyp=1\n;\x02 last",
       {{"Karte", "Typ", "1"}},
       "; first\n;\x02 marked\n\n[Karte]\nTyp=1\n\n;\x02 last\n\n[Quelle]\nInput=1\n"},
      // The signature is a mark of the file, not text; a rewrite keeps it.
      {"a UTF-8 signature at the start",
       "\xEF\xBB\xBF[Karte]\nTyp=4\n",
       {{"Karte", "Typ", "4"}},
       "\xEF\xBB\xBF[Karte]\nTyp=4\n\n[Quelle]\nInput=1\n"},
      // A key whose name begins with the signature's bytes must not lose them when a rewrite
      // takes away the blank before it.
      {"a first key beginning with the signature's bytes",
       " \xEF\xBB\xBFkey=1\n[Karte]\nTyp=2\n",
       {{"", "\xEF\xBB\xBFkey", "1"}, {"Karte", "Typ", "2"}},
       "\n\xEF\xBB\xBFkey=1\n\n[Karte]\nTyp=2\n\n[Quelle]\nInput=1\n"},
      // Only the first signature is a mark; a second one is the start of the first line.
      {"two signatures",
       "\xEF\xBB\xBF\xEF\xBB\xBFkey=1\n[Karte\nTyp=2\n",
       {{"", "\xEF\xBB\xBFkey", "1"}, {"", "Typ", "2"}},
       "\xEF\xBB\xBF\n\xEF\xBB\xBFkey=1\n\n[Karte\nTyp=2\n\n[Quelle]\nInput=1\n"},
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
