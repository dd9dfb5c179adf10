// SPDX-License-Identifier: MIT
// The real muxaphon-check and muxaphon-vcard with a standard output that takes nothing
// (/dev/full) and under a file size limit (ulimit -f): a report that does not reach its reader
// ends in failure and one line on stderr, never in the exit status of a report delivered, and
// never in SIGXFSZ; a tree that cannot be made whole is not made at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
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

// ARGV under a file size limit of LIMIT bytes (as `ulimit -f` sets it), through prlimit(1).
std::vector<std::string> UnderFileSizeLimit(const std::string& limit, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/usr/bin/prlimit", "--fsize=" + limit, "--"});
  return argv;
}

TEST(ToolOutput, AReportPastTheFileSizeLimitFailsAsOnAFullDisk) {
  TempDir dir;
  const std::string tree = dir.path() + "/tree";
  ASSERT_EQ(RunProgram({MUXAPHON_VCARD, "create", tree}).exitCode, 0);
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{MUXAPHON_CHECK}, std::vector<std::string>{MUXAPHON_CHECK, "--json"},
        std::vector<std::string>{MUXAPHON_VCARD, "show", tree}}) {
    SCOPED_TRACE(argv.back());
    const std::string program = argv[0].substr(argv[0].rfind('/') + 1);
    ProgramResult limited = RunTo(UnderFileSizeLimit("100", argv), tree, dir.path() + "/out", dir.path() + "/err");
    EXPECT_EQ(limited.exitCode, program == "muxaphon-check" ? 2 : 1) << "153 is death by SIGXFSZ";
    EXPECT_EQ(limited.err, program + ": cannot write to standard output: File too large\n");
  }
}

// Each row: what DIR is before, and how to tell it is so afterwards.
TEST(ToolOutput, ACreateThatCannotWriteItsTreeLeavesNothingOfIt) {
  TempDir dir;
  const std::string root = dir.path() + "/root";
  const auto listing = [](const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
      names.push_back(entry.path().string() + " " + std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  struct Row {
    const char* what;
    const char* target;  // below ROOT
    bool prepare;        // an empty directory, or (with force) a tree of one Bt848, made beforehand
    bool force;
  };
  const Row rows[] = {
      {"a missing directory", "tree", false, false},
      {"a missing directory whose parents are missing too", "new/parents/tree", false, false},
      {"an empty directory", "empty", true, false},
      {"a tree to replace", "old", true, true},
  };
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer's runtime writes a file of its own before main, which a limit of 0
  // kills at once; a limit it can partly write to lets the program start.
  const std::vector<const char*> limits = {"1000"};
#else
  const std::vector<const char*> limits = {"0", "1000"};
#endif
  for (const char* limit : limits) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + ", limit " + limit);
      std::filesystem::remove_all(root);
      std::filesystem::create_directories(root);
      const std::string target = root + "/" + row.target;
      if (row.prepare && row.force) {
        ASSERT_EQ(RunProgram({MUXAPHON_VCARD, "create", target, "848"}).exitCode, 0);
      } else if (row.prepare) {
        std::filesystem::create_directories(target);
      }
      const std::vector<std::string> before = listing(root);
      std::vector<std::string> argv = {MUXAPHON_VCARD, "create"};
      if (row.force) argv.push_back("--force");
      argv.insert(argv.end(), {target, "878", "879"});
      ProgramResult run = RunProgram(UnderFileSizeLimit(limit, argv));
      EXPECT_EQ(run.exitCode, 1) << "153 is death by SIGXFSZ; " << run.err;
      EXPECT_NE(run.err.find(": File too large\n"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
      EXPECT_EQ(listing(root), before);
      EXPECT_EQ(std::filesystem::exists(target), row.prepare);
    }
  }
}

}  // namespace
}  // namespace mx::testing
