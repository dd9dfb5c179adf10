// SPDX-License-Identifier: MIT
// What every program of ours does at its start, before the card or a file is touched: the real
// muxaphon, muxaphon-check and muxaphon-vcard started with standard descriptors closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "card_regs.h"
#include "model_regs.h"
#include "spawn_to_files.h"
#include "vcard_fixture.h"

namespace fs = std::filesystem;
using mx::test::Regs;

namespace {

// PROGRAM with ARGV, MUXAPHON_DEBUG=1 and MUXAPHON_SYSROOT=ROOT, the descriptors in CLOSED closed
// and the others on /dev/null; its exit status, or -1 when a signal ended it.
int RunWithClosed(const std::vector<int>& closed, std::vector<std::string> argv, const fs::path& root,
                  const fs::path& configHome) {
  std::vector<std::string> env = mx::test::EnvironmentWith(
      {{"MUXAPHON_DEBUG", "1"}, {"MUXAPHON_SYSROOT", root.string()}, {"XDG_CONFIG_HOME", configHome.string()}},
      {"DISPLAY", "WAYLAND_DISPLAY"});
  const std::vector<char*> envp = mx::test::NullTerminated(env);
  const std::vector<char*> args = mx::test::NullTerminated(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    if (std::find(closed.begin(), closed.end(), fd) != closed.end()) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -2;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ClosedDescriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    const mx::test::ProcessResult made =
        mx::test::RunProgram(MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", tree.string()}, {}, {});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    mx::test::WriteFileText(configHome / "muxaphon" / "mx.ini", "[Karte]\nTyp=3\n[Quelle]\nInput=1\n");
  }

  mx::test::TempDir tmp;
  fs::path tree = tmp.path() / "tree";
  fs::path configHome = tmp.path() / "config";
  mx::test::VirtualCards cards{tree};
};

const std::vector<std::vector<int>> kClosedSets = {{0, 1, 2}, {2}, {1}, {0, 2}};

std::string Named(const std::vector<int>& closed) {
  std::string text = "closed:";
  for (int fd : closed) {
    text += ' ';
    text += std::to_string(fd);
  }
  return text;
}

// Closed, the first files the program opens took those numbers, and the trace went into the
// card's registers. Opened on /dev/null first, the card gets exactly the model's values.
TEST_F(ClosedDescriptors, MuxaphonWritesOnlyTheModelsValuesIntoTheCard) {
  const Regs expected = mx::test::SwitchedOnFromZero(mx::test::kModels[3], 1);
  for (const std::vector<int>& closed : kClosedSets) {
    SCOPED_TRACE(Named(closed));
    cards.SetRegs(0, 0, 0, 0);
    EXPECT_EQ(RunWithClosed(closed, {MUXAPHON_BIN, "1"}, tree, configHome), 0);
    EXPECT_EQ(mx::test::RegsOf(cards, 0), expected);
    // A run with no card still writes its trace nowhere but to stderr.
    EXPECT_EQ(RunWithClosed(closed, {MUXAPHON_BIN, "1"}, tmp.path() / "no-tree", configHome), 1);
  }
}

// The tools leave the card's registers as they were, and a report that went to a closed stdout
// still counts as not written.
TEST_F(ClosedDescriptors, TheToolsLeaveTheCardAloneAndStillTellALostReport) {
  const Regs before{0x11, 0x22, 0x33};
  for (const std::vector<int>& closed : kClosedSets) {
    SCOPED_TRACE(Named(closed));
    const bool stdoutClosed = std::find(closed.begin(), closed.end(), 1) != closed.end();
    SetRegsOf(cards, 0, before);
    EXPECT_EQ(RunWithClosed(closed, {MUXAPHON_CHECK}, tree, configHome), stdoutClosed ? 2 : 0);
    EXPECT_EQ(RunWithClosed(closed, {MUXAPHON_CHECK, "--json"}, tree, configHome), stdoutClosed ? 2 : 0);
    EXPECT_EQ(RunWithClosed(closed, {MUXAPHON_VCARD, "show", tree.string()}, tree, configHome), stdoutClosed ? 1 : 0);
    EXPECT_EQ(RunWithClosed(closed, {MUXAPHON_VCARD, "irq", tree.string()}, tree, configHome), stdoutClosed ? 1 : 0);
    EXPECT_EQ(mx::test::RegsOf(cards, 0), before);
  }
}

}  // namespace

// The Linux build answers exactly "--help", "-h" and "--version" on stdout, with no display;
// every other command line is read by its first character, as before: these open the dialog,
// which without a display ends with 2, or switch the card.
TEST(InformationOptions, OnlyACommandLineOfExactlyOneOptionIsAnswered) {
  mx::test::TempDir tmp;
  const fs::path tree = tmp.path() / "tree";
  ASSERT_EQ(mx::test::RunProgram(MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", tree.string()}, {}, {}).exitStatus, 0);
  const std::map<std::string, std::string> env = {{"MUXAPHON_SYSROOT", tree.string()},
                                                  {"XDG_CONFIG_HOME", (tmp.path() / "config").string()}};
  const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY"};
  struct Row {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of stdout; null: nothing
  };
  const Row rows[] = {
      {{"--help"}, 0, "Usage: muxaphon 0 | 1 | [anything else]\n"},
      {{"-h"}, 0, "Usage: muxaphon 0 | 1 | [anything else]\n"},
      {{"--version"}, 0, "muxaphon " MUXAPHON_VERSION "\n"},
      {{"--helpme"}, 2, nullptr},
      {{"-hx"}, 2, nullptr},
      {{"--version", "x"}, 2, nullptr},
      {{"-", "h"}, 2, nullptr},
      {{"--HELP"}, 2, nullptr},
      {{"1", "--help"}, 0, nullptr},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {MUXAPHON_BIN};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(argv.back());
    const mx::test::ProcessResult r = mx::test::RunProgram(MUXAPHON_BIN, argv, env, noDisplay);
    EXPECT_EQ(r.exitStatus, row.status) << r.err;
    if (row.out == nullptr) {
      EXPECT_EQ(r.out, "");
      continue;
    }
    EXPECT_EQ(r.out.rfind(row.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    // Nothing was switched: the card is as muxaphon-vcard made it.
    EXPECT_EQ(mx::test::RegsOf(mx::test::VirtualCards(tree), 0), (Regs{0, 0, 0}));
  }
}

// The usage names what a user needs to run the program without its manual page.
TEST(InformationOptions, TheUsageSaysTheModesTheFilesTheEnvironmentAndTheExitStatus) {
  const mx::test::ProcessResult r = mx::test::RunProgram(MUXAPHON_BIN, {MUXAPHON_BIN, "--help"}, {}, {"DISPLAY"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  for (const char* needed :
       {"  0  ", "  1  ", "  other  ", "first character", "mx.ini", "XDG_CONFIG_HOME", "MUXAPHON_SYSROOT=DIR",
        "MUXAPHON_DEBUG=1", "Exit status:", "  0  the run did its job", "  1  a batch mode switched nothing",
        "outside\n     0..15", "cannot be read", "  2  the dialog cannot be shown"}) {
    EXPECT_NE(r.out.find(needed), std::string::npos) << needed;
  }
}

// An answer that does not reach its reader fails with one line, as the tools' reports do.
TEST(InformationOptions, AnAnswerThatCannotBeWrittenFailsWithOneLine) {
  mx::test::TempDir tmp;
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const std::string err = (tmp.path() / "err").string();
    const pid_t pid = mx::test::SpawnToFiles(MUXAPHON_BIN, {MUXAPHON_BIN, option}, {}, {}, "/dev/full", err);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_EQ(mx::test::ReadFileText(err).value_or(""),
              "muxaphon: cannot write to standard output: No space left on device\n");
  }
}
