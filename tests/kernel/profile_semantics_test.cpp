// SPDX-License-Identifier: MIT
// The profile functions' contract as tables: one row a case, as the Windows functions behave.
// The same tables run against our Linux service and, in the Windows build, against the real
// kernel32 under Wine; the rows where Wine differs are listed beside them with the reason.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "test_files.h"
#include "under_wine.h"

namespace {

using namespace std::string_literals;
using mx::test::ReadFile;
using mx::test::TempDir;
using mx::test::UnderWine;
using mx::test::WriteFile;

// The text in "what" names the row in failure messages and is also the link to the Wine table, so
// it has to be unique here and repeated there letter for letter. A null section or key is passed
// on as null, which asks for a list of names and not for a value.
struct ReadCase {
  const char* what;
  std::optional<std::string> file;  // nullopt: there is no file
  const char* section;
  const char* key;
  const char* defaultText;
  // Passed as nSize. It has to stay below the 64 bytes the test allocates, because the byte at
  // this index is checked as well.
  DWORD size;
  // The literals carry the s suffix so that their nulls count: "5\0"s is two bytes long, while a
  // plain literal would end at the first null and leave the terminator unchecked.
  std::string buffer;  // the bytes expected up to and including the terminating null(s)
  // Counts the bytes without the last null, but in a list the null behind each name counts: Karte
  // and Quelle give 6 + 7 = 13. A cut value returns nSize - 1 (size 4 gives 3), a cut list nSize -
  // 2 (size 6 gives 4).
  DWORD result;
};

// The list rows depend on these two section names: their list takes 5 + 1 + 6 + 1 + 1 = 14 bytes,
// the size the exact-fit row passes. Another name here changes that size and the results 13, 12
// and 4 in the rows below.
const std::string kKarte = "[Karte]\nTyp=5\nName=Hauppauge\n\n[Quelle]\nInput=2\n";
// A stands only under the first header and Input only under the second, so a reader that stops at
// the first section of a name shows itself: it misses Input and lists A alone. The different
// spelling also tests that the two names are matched without regard to case.
const std::string kTwice = "[Quelle]\nA=1\n[Karte]\nTyp=2\n[quelle]\nInput=3\n";

// Rows are independent of each other and may stand in any order. For the lists that exactly fill
// the buffer only the result tells them from uncut ones: Typ and B need 4 + 2 + 1 = 7 bytes, and
// the same bytes come back with size 7 as with size 32, but the result is 5 where the larger
// buffer gives 6.
const ReadCase kReadCases[] = {
    {"value of a key", kKarte, "Karte", "Typ", "0", 32, "5\0"s, 1},
    {"no file gives the default", std::nullopt, "Karte", "Typ", "0", 32, "0\0"s, 1},
    {"missing section gives the default", kKarte, "Tuner", "Typ", "d", 32, "d\0"s, 1},
    {"missing key gives the default", kKarte, "Karte", "Input", "d", 32, "d\0"s, 1},
    {"empty file gives the default", ""s, "Karte", "Typ", "d", 32, "d\0"s, 1},
    {"section names ignore case", "[KARTE]\nTyp=5\n", "karte", "Typ", "0", 32, "5\0"s, 1},
    {"key names ignore case", "[Karte]\nTYP=5\n", "Karte", "tYp", "0", 32, "5\0"s, 1},
    {"blanks around key and value", "[Karte]\n  Typ \t =  5 \t\n", "Karte", "Typ", "0", 32, "5\0"s, 1},
    {"blanks inside the section brackets", "[  Karte\t]\nTyp=5\n", "Karte", "Typ", "0", 32, "5\0"s, 1},
    {"blanks around the caller's names", kKarte, " Karte ", "\tTyp ", "0", 32, "5\0"s, 1},
    {"blanks inside a value stay", "[Karte]\nName= a  b \n", "Karte", "Name", "", 32, "a  b\0"s, 4},
    {"double quotes are removed", "[Karte]\nTyp=\"12\"\n", "Karte", "Typ", "0", 32, "12\0"s, 2},
    {"single quotes are removed", "[Karte]\nTyp='12'\n", "Karte", "Typ", "0", 32, "12\0"s, 2},
    {"quotes keep the blanks inside", "[Karte]\nName=\" a \"\n", "Karte", "Name", "", 32, " a \0"s, 3},
    {"an unmatched quote stays", "[Karte]\nTyp=\"12\n", "Karte", "Typ", "0", 32, "\"12\0"s, 3},
    {"different quotes stay", "[Karte]\nTyp=\"12'\n", "Karte", "Typ", "0", 32, "\"12'\0"s, 4},
    {"a lone quote stays", "[Karte]\nTyp=\"\n", "Karte", "Typ", "0", 32, "\"\0"s, 1},
    {"empty value is empty, not the default", "[Karte]\nTyp=\n", "Karte", "Typ", "0", 32, "\0"s, 0},
    {"a line without '=' is no key: the default", "[Karte]\nTyp\n", "Karte", "Typ", "0", 32, "0\0"s, 1},
    {"'=' inside a value", "[Karte]\nUrl=a=b\n", "Karte", "Url", "", 32, "a=b\0"s, 3},
    {"';' after a value is part of it", "[Karte]\nTyp=5 ; five\n", "Karte", "Typ", "", 32, "5 ; five\0"s, 8},
    {"comment lines are no keys", "[Karte]\n;Typ=5\n#Typ=6\n", "Karte", "Typ", "0", 32, "0\0"s, 1},
    {"the key of another section is not read", "[Quelle]\nTyp=5\n[Karte]\n", "Karte", "Typ", "0", 32, "0\0"s, 1},
    {"the first of two equal keys counts", "[Karte]\nTyp=1\nTyp=2\n", "Karte", "Typ", "0", 32, "1\0"s, 1},
    {"CRLF line ends", "[Karte]\r\nTyp=5\r\nName=x\r\n", "Karte", "Typ", "0", 32, "5\0"s, 1},
    {"CR-only line ends", "[Karte]\rTyp=5\rName=x\r", "Karte", "Name", "", 32, "x\0"s, 1},
    {"no final line end", "[Karte]\nTyp=55", "Karte", "Typ", "0", 32, "55\0"s, 2},
    {"value cut to the buffer", "[Karte]\nTyp=12345\n", "Karte", "Typ", "0", 4, "123\0"s, 3},
    {"buffer of one gives an empty text", "[Karte]\nTyp=12345\n", "Karte", "Typ", "0", 1, "\0"s, 0},
    {"default cut to the buffer", std::nullopt, "Karte", "Typ", "abcdef", 3, "ab\0"s, 2},
    {"trailing blanks of the default go", std::nullopt, "Karte", "Typ", "7  \t", 32, "7\0"s, 1},
    {"null default is empty", std::nullopt, "Karte", "Typ", nullptr, 32, "\0"s, 0},
    {"null key lists the keys, not a line without '='", "[Karte]\nTyp=5\nB=\nnote\n", "Karte", nullptr, "", 32,
     "Typ\0B\0\0"s, 6},
    {"keys above the first section belong to no named section", "A=1\n[Karte]\nTyp=5\n", "Karte", nullptr, "", 32,
     "Typ\0\0"s, 4},
    {"null section lists the sections", kKarte, nullptr, nullptr, "", 32, "Karte\0Quelle\0\0"s, 13},
    {"a list that does not fit is cut", kKarte, nullptr, nullptr, "", 6, "Kart\0\0"s, 4},
    // Windows counts a list whose final null lands on the buffer's last byte as cut too.
    {"a section list that exactly fills the buffer returns nSize - 2", kKarte, nullptr, nullptr, "", 14,
     "Karte\0Quelle\0\0"s, 12},
    {"a key list that exactly fills the buffer returns nSize - 2", "[Karte]\nTyp=5\nB=\n", "Karte", nullptr, "", 7,
     "Typ\0B\0\0"s, 5},
    {"keys of a missing section: empty list", kKarte, "Tuner", nullptr, "d", 32, "\0"s, 0},
    // Two sections of one name read as one, as a write finds its key in either of them.
    {"a key in the second section of one name", kTwice, "Quelle", "Input", "d", 32, "3\0"s, 1},
    {"the keys of two sections of one name", kTwice, "QUELLE", nullptr, "", 32, "A\0Input\0\0"s, 8},
    {"a section of one name twice is listed once, as first spelt", kTwice, nullptr, nullptr, "", 32,
     "Quelle\0Karte\0\0"s, 13},
    {"a key twice is listed once, as first spelt", "[Karte]\nTyp=1\nB=2\nTYP=3\n", "Karte", nullptr, "", 32,
     "Typ\0B\0\0"s, 6},
    // Windows' ANSI functions have no answer for an empty name (Wine's tests: "ansi crashes"); its
    // wide ones read an empty section name in [] alone, so A would read 1 there, not 0.
    {"an empty section name reads the lines above the first header and []", "A=0\n[]\nA=1\nB=2\n", "", "B", "d", 32,
     "2\0"s, 1},
    {"an empty key name reads no line", "[Karte]\n=5\n", "Karte", "", "d", 32, "d\0"s, 1},
    {"an empty section is not listed", "[]\nA=1\n[Karte]\n", nullptr, nullptr, "", 32, "Karte\0\0"s, 6},
    {"sections of a missing file: empty list", std::nullopt, nullptr, nullptr, "d", 32, "\0"s, 0},
};

// Where Wine's kernel32 reads differently (run under Wine, these rows expect Wine's result), as
// Wine's own tests mark theirs with todo_wine.
struct WineRead {
  const char* what;  // the row of kReadCases
  const char* why;
  // Buffer and result replace the row's own values together, so both are given even where only one
  // differs: the list cut at size 6 returns 4 either way, but ends in one null here and in two
  // there.
  std::string buffer;
  DWORD result;
};

// The comparison covers as many bytes as the expected text holds, so rows with this reason stop at
// the single null and say nothing about the byte behind it.
constexpr const char* kWineOneNull = "Wine ends a cut list with one null; Windows documents two";
// Both rows with this reason read kTwice, where Input stands below the second header: asking for
// it gives the default, and the key list holds A alone.
constexpr const char* kWineFirstSection = "Wine reads only the first section of a name";

// A row of kReadCases that is not named here expects the same result under Wine. The numbers
// follow from the lists: Quelle, Karte and quelle give 7 + 6 + 7 = 20, and Typ, B and TYP give 4 +
// 2 + 4 = 10. In the default "7  \t" the tab stands last, so stripping spaces from the end stops
// at once and all 4 characters stay.
const WineRead kWineReads[] = {
    {"trailing blanks of the default go", "Wine strips only spaces from the default, not a tab", "7  \t\0"s, 4},
    {"a list that does not fit is cut", kWineOneNull, "Kart\0"s, 4},
    {"a section list that exactly fills the buffer returns nSize - 2", kWineOneNull, "Karte\0Quelle\0"s, 12},
    {"a key list that exactly fills the buffer returns nSize - 2", kWineOneNull, "Typ\0B\0"s, 5},
    {"keys of a missing section: empty list", "Wine gives the default for the keys of a missing section", "d\0"s, 1},
    {"a key in the second section of one name", kWineFirstSection, "d\0"s, 1},
    {"the keys of two sections of one name", kWineFirstSection, "A\0\0"s, 2},
    {"a section of one name twice is listed once, as first spelt", "Wine lists a section once per header",
     "Quelle\0Karte\0quelle\0\0"s, 20},
    {"a key twice is listed once, as first spelt", "Wine lists a key once per line", "Typ\0B\0TYP\0\0"s, 10},
    {"an empty section name reads the lines above the first header and []",
     "Wine reads an empty section name in the lines above the first header alone", "d\0"s, 1},
    {"an empty key name reads no line", "Wine reads \"=5\" as a key without a name, as Windows' wide function does",
     "5\0"s, 1},
};

// Serves both Wine tables: Row is deduced as WineRead or WineWrite, and taking the array by
// reference keeps its length, so the loop needs no separate count. A row type needs only a "what"
// member. The pointer returned leads into the table itself, which lives as long as the program.
template <typename Row, std::size_t N>
const Row* WineRowFor(const Row (&rows)[N], const char* what) {
  // Anywhere but under Wine the lookup ends here, so the tests fall back on the expectation in
  // their own tables.
  if (!UnderWine()) return nullptr;
  // The names are compared as text through std::string, since comparing the two char pointers
  // would compare addresses. The first match wins.
  for (const Row& row : rows)
    if (std::string(row.what) == what) return &row;
  // Null means that no deviation is listed, which is no error. A name changed in one table only
  // ends here too, and the row then expects the common result under Wine.
  return nullptr;
}

TEST(ProfileReadTest, EachCaseReadsAsWindowsReadsIt) {
  for (const ReadCase& c : kReadCases) {
    // A new directory for each row: rows without a file need a path where no earlier row has left
    // one.
    TempDir dir;
    const std::string path = dir / "mx.ini";
    // No file and an empty file are different cases: nullopt skips this step, while an empty
    // string still creates the file.
    if (c.file) WriteFile(path, *c.file);
    // Filled with 'x' and not with nulls, so that a terminator found later must have been written
    // by the call. At 64 bytes it is larger than the largest size in the table, 32, which leaves
    // room to see a write past the end.
    std::string buffer(64, 'x');
    // The call is told the row's size, not the real one; the bytes from c.size on are there for
    // the last check.
    const DWORD result = GetPrivateProfileStringA(c.section, c.key, c.defaultText, buffer.data(), c.size, path.c_str());
    const WineRead* wine = WineRowFor(kWineReads, c.what);
    const std::string& expected = wine != nullptr ? wine->buffer : c.buffer;
    const std::string note = wine != nullptr ? std::string(" (todo_wine: ") + wine->why + ")" : "";
    EXPECT_EQ(result, wine != nullptr ? wine->result : c.result) << c.what << note;
    // std::string compares by length and does not stop at a null, so the separators and the final
    // nulls of a list are compared too.
    EXPECT_EQ(buffer.substr(0, expected.size()), expected) << c.what << note;
    EXPECT_EQ(buffer[c.size], 'x') << c.what << ": wrote past the buffer";
  }
}

// The file and the key exist and the default is not empty, so a result of 0 can come only from the
// missing room: with a usable buffer the same call returns 1.
TEST(ProfileReadTest, NoBufferOrSizeZeroWritesNothing) {
  TempDir dir;
  const std::string path = dir / "mx.ini";
  WriteFile(path, kKarte);
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(GetPrivateProfileStringA("Karte", "Typ", "0", buffer, 0, path.c_str()), 0u);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(GetPrivateProfileStringA("Karte", "Typ", "0", nullptr, 4, path.c_str()), 0u);
}

// Null has its own meaning in each name: a null value deletes the key, a null key deletes the
// whole section, and a null section makes the call fail. An empty value is no deletion; it leaves
// "Typ=" in the file.
struct WriteCase {
  const char* what;
  std::optional<std::string> before;  // nullopt: no file yet
  const char* section;
  const char* key;
  const char* value;
  BOOL result;
  // An optional without a value never equals one holding an empty string, so a write that left an
  // empty file behind would not pass for one that created none.
  std::optional<std::string> after;  // nullopt: still no file
};

// A new key goes behind the last line of its section that is not blank, so the blank lines before
// the next header stay there. In "[s]\rk=1\n\n" deleting k leaves "[s]\r" directly before "\n",
// which would read as one line end; the header's end therefore becomes "\r\n" and the blank line
// survives. The new line "k=v" gets "\r\n" in a CR file for the same reason.
const WriteCase kWriteCases[] = {
    {"creates file, section and key, with LF line ends", std::nullopt, "Karte", "Typ", "5", TRUE, "[Karte]\nTyp=5\n"},
    {"a new section goes to the end", "[Karte]\nTyp=5\n", "Quelle", "Input", "2", TRUE,
     "[Karte]\nTyp=5\n[Quelle]\nInput=2\n"},
    // The header is read up to its last ']', so the section written is found again.
    {"a section name holding ']' is found again", "[x]]\nk=1\n", "x]", "k", "2", TRUE, "[x]]\nk=2\n"},
    {"a new key goes to the end of its section", "[Karte]\nA=1\n\n[Quelle]\nInput=1\n", "Karte", "Typ", "5", TRUE,
     "[Karte]\nA=1\nTyp=5\n\n[Quelle]\nInput=1\n"},
    {"a value is replaced in place, in the file's spelling", "[KARTE]\nA=1\nTYP = 3\nB=2\n", "karte", "typ", "7", TRUE,
     "[KARTE]\nA=1\nTYP=7\nB=2\n"},
    {"the caller's blanks around names do not count", "[Karte]\nTyp=3\n", " Karte ", " Typ\t", "4", TRUE,
     "[Karte]\nTyp=4\n"},
    {"the key keeps its indentation", "[Karte]\n  Typ = 3\n", "Karte", "Typ", "4", TRUE, "[Karte]\n  Typ=4\n"},
    {"comments and blank lines stay where they were",
     "; settings\n\n[Karte]\n; model\nTyp=1\n[Quelle]\nInput=2\n; end\n", "Karte", "Typ", "4", TRUE,
     "; settings\n\n[Karte]\n; model\nTyp=4\n[Quelle]\nInput=2\n; end\n"},
    {"no blank line comes between sections that had none", "[Karte]\nTyp=1\n[Quelle]\nInput=2\n", "Quelle", "Input",
     "3", TRUE, "[Karte]\nTyp=1\n[Quelle]\nInput=3\n"},
    {"a new section goes behind a final comment", "[Karte]\nTyp=1\n; end\n", "Quelle", "Input", "3", TRUE,
     "[Karte]\nTyp=1\n; end\n[Quelle]\nInput=3\n"},
    {"a blank line at the end stays, once, before a new section", "[Karte]\nTyp=1\n\n", "Quelle", "Input", "3", TRUE,
     "[Karte]\nTyp=1\n\n[Quelle]\nInput=3\n"},
    {"the text above the first section stays byte for byte", "Loose=1\n  free text \n; note\n[Karte]\nTyp=1\n", "Karte",
     "Typ", "2", TRUE, "Loose=1\n  free text \n; note\n[Karte]\nTyp=2\n"},
    {"a line without '=' stays as it was", "[Karte]\nnote\nTyp=1\n", "Karte", "Typ", "2", TRUE,
     "[Karte]\nnote\nTyp=2\n"},
    {"writing the name of a line without '=' adds a key", "[Karte]\nTyp\n", "Karte", "Typ", "2", TRUE,
     "[Karte]\nTyp\nTyp=2\n"},
    {"a new key goes behind a line without '='", "[Karte]\nA=1\nnote\n\n[Quelle]\n", "Karte", "Typ", "5", TRUE,
     "[Karte]\nA=1\nnote\nTyp=5\n\n[Quelle]\n"},
    {"CRLF stays CRLF, in the lines written too", "[Karte]\r\nTyp=1\r\n", "Quelle", "Input", "2", TRUE,
     "[Karte]\r\nTyp=1\r\n[Quelle]\r\nInput=2\r\n"},
    {"a new key in a CRLF file", "[Karte]\r\nA=1\r\n[Quelle]\r\n", "Karte", "Typ", "5", TRUE,
     "[Karte]\r\nA=1\r\nTyp=5\r\n[Quelle]\r\n"},
    {"CR-only line ends stay", "[Karte]\rTyp=1\r[Quelle]\rInput=2\r", "Karte", "Typ", "3", TRUE,
     "[Karte]\rTyp=3\r[Quelle]\rInput=2\r"},
    // CR then the LF of a blank line would read back as one CR LF end, and the blank line be gone.
    {"a blank line behind a CR line stays when the key between goes", "[s]\rk=1\n\n", "s", "k", nullptr, TRUE,
     "[s]\r\n\n"},
    {"a blank line behind a new key in a CR file stays", "[s]\ra=1\n\n[t]\r", "s", "k", "v", TRUE,
     "[s]\ra=1\nk=v\r\n\n[t]\r"},
    {"a last line without a line end gets one before a new line", "[Karte]\nTyp=1", "Karte", "Name", "x", TRUE,
     "[Karte]\nTyp=1\nName=x\n"},
    {"null value deletes the key", "[Karte]\nA=1\nTyp=5\n", "Karte", "typ", nullptr, TRUE, "[Karte]\nA=1\n"},
    {"null key deletes the section", "[Karte]\nTyp=5\n\n[Quelle]\nInput=2\n", "KARTE", nullptr, nullptr, TRUE,
     "[Quelle]\nInput=2\n"},
    {"deleting a missing key changes nothing", "[Karte]\r\nTyp=5\r\n", "Karte", "Input", nullptr, TRUE,
     "[Karte]\r\nTyp=5\r\n"},
    {"deleting from a missing file creates none", std::nullopt, "Karte", "Typ", nullptr, TRUE, std::nullopt},
    {"null section does nothing and fails", "[Karte]\nTyp=5\n", nullptr, "Typ", "1", FALSE, "[Karte]\nTyp=5\n"},
    {"an empty value is written", std::nullopt, "Karte", "Typ", "", TRUE, "[Karte]\nTyp=\n"},
};

// Wine rewrites the whole file from what it parsed: its lines end in CR LF, blank lines and the
// blanks around names go, and a line without '=' is a key without a value. Windows writes its
// lines with CR LF, into a new file too, where our Linux service writes LF into a new file and
// keeps an existing file's line ends. Both start a new section right after the last line (the
// Windows profile tests expect "key3=string3\r\n[App2]\r\n").
constexpr const char* kWineRewrites = "Wine rewrites the file from what it parsed (CR LF, no blank lines)";
// Rows with this reason keep the same lines in the same order; only "\n" becomes "\r\n". Like the
// other reasons, the text appears only in failure messages and decides nothing.
constexpr const char* kWindowsCrLf = "Windows writes its lines with CR LF";
// For the file "[Karte]\nTyp\n" this means one line "Typ=2", where the table's own row keeps "Typ"
// and adds "Typ=2" below it.
constexpr const char* kWineKeyWithoutValue = "Wine takes a line without '=' for a key and replaces it";

// There is no result here: the return value is expected to be the row's own under Wine too, and
// only the file's contents may differ.
struct WineWrite {
  const char* what;  // the row of kWriteCases
  const char* why;
  std::optional<std::string> after;
};

// The rows left out are those where both agree: files already in CR LF without blank lines, and
// calls that leave the file, or its absence, as it was.
const WineWrite kWineWrites[] = {
    {"creates file, section and key, with LF line ends", kWindowsCrLf, "[Karte]\r\nTyp=5\r\n"s},
    {"a new section goes to the end", kWindowsCrLf, "[Karte]\r\nTyp=5\r\n[Quelle]\r\nInput=2\r\n"s},
    {"a section name holding ']' is found again", kWineRewrites, "[x]]\r\nk=2\r\n"s},
    {"a new key goes to the end of its section", kWineRewrites, "[Karte]\r\nA=1\r\nTyp=5\r\n[Quelle]\r\nInput=1\r\n"s},
    {"a value is replaced in place, in the file's spelling", kWineRewrites, "[KARTE]\r\nA=1\r\nTYP=7\r\nB=2\r\n"s},
    {"the caller's blanks around names do not count", kWineRewrites, "[Karte]\r\nTyp=4\r\n"s},
    {"the key keeps its indentation", kWineRewrites, "[Karte]\r\nTyp=4\r\n"s},
    {"comments and blank lines stay where they were", kWineRewrites,
     "; settings\r\n[Karte]\r\n; model\r\nTyp=4\r\n[Quelle]\r\nInput=2\r\n; end\r\n"s},
    {"no blank line comes between sections that had none", kWineRewrites,
     "[Karte]\r\nTyp=1\r\n[Quelle]\r\nInput=3\r\n"s},
    {"a new section goes behind a final comment", kWineRewrites,
     "[Karte]\r\nTyp=1\r\n; end\r\n[Quelle]\r\nInput=3\r\n"s},
    {"a blank line at the end stays, once, before a new section", kWineRewrites,
     "[Karte]\r\nTyp=1\r\n[Quelle]\r\nInput=3\r\n"s},
    {"the text above the first section stays byte for byte", kWineRewrites,
     "Loose=1\r\nfree text\r\n; note\r\n[Karte]\r\nTyp=2\r\n"s},
    {"a line without '=' stays as it was", kWineRewrites, "[Karte]\r\nnote\r\nTyp=2\r\n"s},
    {"writing the name of a line without '=' adds a key", kWineKeyWithoutValue, "[Karte]\r\nTyp=2\r\n"s},
    {"a new key goes behind a line without '='", kWineRewrites, "[Karte]\r\nA=1\r\nnote\r\nTyp=5\r\n[Quelle]\r\n"s},
    {"CR-only line ends stay", kWineRewrites, "[Karte]\r\nTyp=3\r\n[Quelle]\r\nInput=2\r\n"s},
    {"a blank line behind a CR line stays when the key between goes", kWineRewrites, "[s]\r\n"s},
    {"a blank line behind a new key in a CR file stays", kWineRewrites, "[s]\r\na=1\r\nk=v\r\n[t]\r\n"s},
    {"a last line without a line end gets one before a new line", kWineRewrites, "[Karte]\r\nTyp=1\r\nName=x\r\n"s},
    {"null value deletes the key", kWineRewrites, "[Karte]\r\nA=1\r\n"s},
    {"null key deletes the section", kWineRewrites, "[Quelle]\r\nInput=2\r\n"s},
    {"an empty value is written", kWindowsCrLf, "[Karte]\r\nTyp=\r\n"s},
};

// The whole file is compared and not just the key written, so a change to any other line, blank or
// line end fails the row as well.
TEST(ProfileWriteTest, EachCaseLeavesTheFileAsWindowsWould) {
  for (const WriteCase& c : kWriteCases) {
    TempDir dir;
    const std::string path = dir / "mx.ini";
    if (c.before) WriteFile(path, *c.before);
    const WineWrite* wine = WineRowFor(kWineWrites, c.what);
    const std::string note = wine != nullptr ? std::string(" (todo_wine: ") + wine->why + ")" : "";
    EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()), c.result) << c.what;
    EXPECT_EQ(ReadFile(path), wine != nullptr ? wine->after : c.after) << c.what << note;
  }
}

TEST(ProfileWriteTest, WhatIsWrittenReadsBack) {
  TempDir dir;
  const std::string path = dir / "mx.ini";
  // The last two values change on the way back, because a read takes off one pair of matching
  // quotes and the blanks around a value: "'x'" reads as "x" and "  7  " as "7".
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"Typ", "-1"}, {"Name", "Hauppauge BT848"}, {"Quoted", "'x'"}, {"Padded", "  7  "}};
  // All four writes go into one file before the first read, so each later write must also keep the
  // keys written earlier. A failed write ends the test, as the reads would then mean nothing.
  for (const auto& [key, value] : entries)
    ASSERT_TRUE(WritePrivateProfileStringA("Karte", key.c_str(), value.c_str(), path.c_str()));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Typ", "-1"}, {"Name", "Hauppauge BT848"}, {"Quoted", "x"}, {"Padded", "7"}};
  for (const auto& [key, value] : expected) {
    // The default "?" is none of the expected values, so a key that was lost shows up as a
    // mismatch.
    char buffer[64];
    GetPrivateProfileStringA("Karte", key.c_str(), "?", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer), value) << key;
  }
}

#if !defined(_WIN32)
// Where a profile file lives: bare names in the user's configuration directory.
class ProfileLocationTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so both directories start out new every
  // time. They are separate so that a file put under the wrong one is noticed.
  TempDir home;
  TempDir config;
};

TEST_F(ProfileLocationTest, BareNameLivesUnderXdgConfigHomeWhichTheFirstWriteCreates) {
  // Two levels that do not exist yet, so the first write has to create the parent directory as
  // well and not only the last one.
  const std::string configHome = config / "nested/config";
  mx::test::ScopedEnv xdg("XDG_CONFIG_HOME", configHome.c_str());
  mx::test::ScopedEnv homeEnv("HOME", home.path().c_str());
  char buffer[8];
  // The read has to come before the write: it shows that a missing file gives the default, one
  // character long, and the check below that it created no directory would mean nothing after a
  // write.
  EXPECT_EQ(GetPrivateProfileStringA("Karte", "Typ", "0", buffer, sizeof buffer, "mx.ini"), 1u);
  EXPECT_FALSE(std::filesystem::exists(configHome)) << "a read creates nothing";
  ASSERT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "5", "mx.ini"));
  // The pieces around MX_PROFILE_DIR_NAME are joined as adjacent literals, so the macro has to be
  // a string literal itself.
  EXPECT_EQ(ReadFile(configHome + "/" MX_PROFILE_DIR_NAME "/mx.ini"), "[Karte]\nTyp=5\n");
  GetPrivateProfileStringA("Karte", "Typ", "0", buffer, sizeof buffer, "mx.ini");
  EXPECT_STREQ(buffer, "5");
}

TEST_F(ProfileLocationTest, WithoutXdgConfigHomeBareNameLivesUnderHomeDotConfig) {
  // An unset, an empty and a relative value are all treated as not set, so the file goes below
  // HOME each time. The cast gives the list one element type; a bare nullptr beside the literals
  // would not compile.
  for (const char* xdgValue : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    // A new home for each value: each round writes the same text, so a file left from the round
    // before would satisfy the check even if this write went elsewhere.
    TempDir userHome;
    mx::test::ScopedEnv xdg("XDG_CONFIG_HOME", xdgValue);
    mx::test::ScopedEnv homeEnv("HOME", userHome.path().c_str());
    ASSERT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "6", "mx.ini")) << (xdgValue ? xdgValue : "unset");
    EXPECT_EQ(ReadFile(userHome / ".config/" MX_PROFILE_DIR_NAME "/mx.ini"), "[Karte]\nTyp=6\n")
        << (xdgValue ? xdgValue : "unset");
  }
}

TEST_F(ProfileLocationTest, NameWithASlashIsUsedAsGiven) {
  // The variable points to an existing directory, so a path mistaken for a bare name would leave
  // its trace there, which is what the check on the configuration directory looks for.
  mx::test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  const std::string path = home / "elsewhere.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "1", path.c_str()));
  EXPECT_EQ(ReadFile(path), "[Karte]\nTyp=1\n");
  EXPECT_FALSE(std::filesystem::exists(config / MX_PROFILE_DIR_NAME));
  // The parent directories are missing here just as in the first test, but the name has slashes,
  // so the write fails and does not create them.
  EXPECT_FALSE(WritePrivateProfileStringA("Karte", "Typ", "1", (home / "no/such/dir/x.ini").c_str()))
      << "only the configuration directory is created";
}
#else
// Where a profile file lives on Windows: a bare name in the Windows directory.
TEST(ProfileLocationTest, BareNameLivesInTheWindowsDirectory) {
  char dir[MAX_PATH] = {};
  // A result of 0 means failure and leaves no usable directory, so the test stops before it builds
  // a path from it.
  ASSERT_NE(GetWindowsDirectoryA(dir, MAX_PATH), 0u);
  // This is the real Windows directory and not a temporary one, so the file has a name of its own
  // to keep clear of other profile files.
  const std::string path = std::string(dir) + "\\mx-location-test.ini";
  // An earlier run that stopped before its last line may have left the file, and its contents
  // would then mix with this write. Removing a file that does not exist is no error.
  std::filesystem::remove(path);
  ASSERT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "5", "mx-location-test.ini"));
  EXPECT_EQ(ReadFile(path), "[Karte]\r\nTyp=5\r\n");
  char buffer[8];
  GetPrivateProfileStringA("Karte", "Typ", "0", buffer, sizeof buffer, "mx-location-test.ini");
  EXPECT_STREQ(buffer, "5");
  std::filesystem::remove(path);
}
#endif

}  // namespace
