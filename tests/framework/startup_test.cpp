// SPDX-License-Identifier: MIT
// The start-up code: the program name and the blanks behind it are cut off a Windows command
// line, and argv becomes such a command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mx/startup.h"

namespace {

std::string Remainder(std::string commandLine) { return mx::framework::SkipProgramName(commandLine.data()); }

struct CutCase {
  const char* commandLine;
  const char* remainder;
};

TEST(SkipProgramName, CutsTheNameAndTheBlanksBehindIt) {
  // clang-format off
  const CutCase cases[] = {
      // what the run-mode choice then sees by its first character
      {"muxaphon", ""},
      {"muxaphon 0", "0"},
      {"muxaphon 1", "1"},
      {"muxaphon 01", "01"},
      {"muxaphon 0 x", "0 x"},
      {"muxaphon 10", "10"},
      {"muxaphon 1x", "1x"},
      {"muxaphon -0", "-0"},
      {"muxaphon /1", "/1"},
      {"muxaphon x1", "x1"},
      {"muxaphon 2", "2"},
      // blanks, tabs and other control codes behind the name
      {"muxaphon   1", "1"},
      {"muxaphon\t\t0", "0"},
      {"muxaphon \t \x01\x1f 1", "1"},
      {"muxaphon ", ""},
      {"muxaphon\n0", "0"},
      // quoted names
      {"\"C:\\Program Files\\Mux Aphon\\muxaphon.exe\" 0", "0"},
      {"\"C:\\Program Files\\muxaphon.exe\"0", "0"},
      {"\"/opt/mux aphon/muxaphon 1", ""},
      {"\"\" 1", "1"},
      {"\"", ""},
      // a quote inside an unquoted name does not start a quoted part
      {"mux\"aphon 1", "1"},
      // bytes of 0x80 and above belong to the name, never to the blanks
      {"C:\\M\xfcll\\mux\xa0" "aphon.exe 1", "1"},
      {"mux\xa0" "1", ""},
      {"muxaphon \xa0" "1", "\xa0" "1"},
      {"", ""},
  };
  // clang-format on
  for (const CutCase& c : cases) EXPECT_EQ(Remainder(c.commandLine), c.remainder) << '[' << c.commandLine << ']';
}

TEST(SkipProgramName, PointsIntoTheGivenText) {
  char line[] = "\"a b\" 1 x";
  EXPECT_EQ(mx::framework::SkipProgramName(line), line + 6);
  EXPECT_STREQ(mx::framework::SkipProgramName(nullptr), "");
}

struct ArgvCase {
  std::vector<const char*> argv;
  const char* commandLine;
  const char* remainder;
};

TEST(BuildCommandLine, QuotesTheProgramAndJoinsTheArguments) {
  const ArgvCase cases[] = {
      {{"muxaphon"}, "\"muxaphon\"", ""},
      {{"/usr/bin/muxaphon", "1"}, "\"/usr/bin/muxaphon\" 1", "1"},
      {{"/opt/mux aphon/muxaphon", "0"}, "\"/opt/mux aphon/muxaphon\" 0", "0"},
      {{"muxaphon", "0", "x"}, "\"muxaphon\" 0 x", "0 x"},
      {{"muxaphon", "", "1"}, "\"muxaphon\"  1", "1"},
      {{"/tmp/M\xfcll/muxaphon", "1"}, "\"/tmp/M\xfcll/muxaphon\" 1", "1"},
      // a quote in the path cannot end the name early and turn part of it into the argument
      {{"/tmp/a\"1/muxaphon", "0"}, "\"/tmp/a1/muxaphon\" 0", "0"},
      {{}, "\"\"", ""},
  };
  for (const ArgvCase& c : cases) {
    const std::string line = mx::framework::BuildCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(line, c.commandLine);
    EXPECT_EQ(Remainder(line), c.remainder) << line;
  }
}

TEST(ProgramTitle, IsTheFileNameWithoutDirectoryAndExtension) {
  EXPECT_EQ(mx::framework::ProgramTitle("\"/usr/bin/muxaphon\" 1"), "muxaphon");
  EXPECT_EQ(mx::framework::ProgramTitle("\"C:\\Mux Aphon\\MUXAPHON.EXE\" 0"), "MUXAPHON");
  EXPECT_EQ(mx::framework::ProgramTitle("muxaphon.exe 1"), "muxaphon");
  EXPECT_EQ(mx::framework::ProgramTitle("\"\""), "");
}

}  // namespace
