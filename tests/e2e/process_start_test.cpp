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
  for (int fd : closed) text += " " + std::to_string(fd);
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
