// SPDX-License-Identifier: MIT
// The real muxaphon-check and muxaphon-vcard with a standard output that takes nothing
// (/dev/full): a report that does not reach its reader ends in failure and one line on stderr,
// never in the exit status of a report delivered.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "spawn_to_files.h"
#include "temp_tree.h"

namespace mx::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ARGV with stdout to OUT and MUXAPHON_SYSROOT=ROOT; stderr read back.
ProgramResult RunTo(const std::vector<std::string>& argv, const std::string& root, const std::string& out,
                    const std::string& errPath) {
  const pid_t pid = mx::test::SpawnToFiles(argv[0], argv, {{"MUXAPHON_SYSROOT", root}}, {}, out, errPath);
  ProgramResult result;
  if (pid < 0) return result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = out == "/dev/full" ? "" : ReadFile(out);
  result.err = ReadFile(errPath);
  return result;
}

TEST(ToolOutput, AReportThatCannotBeWrittenFailsWithOneLineOnStderr) {
  TempDir dir;
  const std::string tree = dir.path() + "/tree";
  ASSERT_EQ(RunProgram({MUXAPHON_VCARD, "create", tree}).exitCode, 0);
  struct Row {
    std::vector<std::string> argv;
    int failed;  // the tool's status for a failure
  };
  const Row rows[] = {
      {{MUXAPHON_CHECK}, 2},
      {{MUXAPHON_CHECK, "--json"}, 2},
      {{MUXAPHON_CHECK, "--help"}, 2},
      {{MUXAPHON_CHECK, "--version"}, 2},
      {{MUXAPHON_VCARD, "show", tree}, 1},
      {{MUXAPHON_VCARD, "create", "--force", dir.path() + "/other", "848", "878"}, 1},
      {{MUXAPHON_VCARD, "irq", tree}, 1},
      {{MUXAPHON_VCARD, "--help"}, 1},
      {{MUXAPHON_VCARD, "--version"}, 1},
  };
  for (const Row& row : rows) {
    std::string command;
    for (const std::string& arg : row.argv) command += " " + arg;
    SCOPED_TRACE(command);
    const std::string program = row.argv[0].substr(row.argv[0].rfind('/') + 1);
    // Written to a file, the same run delivers its output and says nothing of writing.
    ProgramResult delivered = RunTo(row.argv, tree, dir.path() + "/out", dir.path() + "/err");
    EXPECT_FALSE(delivered.out.empty());
    EXPECT_EQ(delivered.err.find("cannot write"), std::string::npos) << delivered.err;

    ProgramResult lost = RunTo(row.argv, tree, "/dev/full", dir.path() + "/err");
    EXPECT_EQ(lost.exitCode, row.failed);
    EXPECT_EQ(lost.err, program + ": cannot write to standard output: No space left on device\n");
  }
}

}  // namespace
}  // namespace mx::testing
