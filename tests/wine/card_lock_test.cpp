// SPDX-License-Identifier: MIT
// One holder per card across the two builds: the dialog of either program holds the card while
// it is open, and the other build's batch run leaves the card alone (exit status 1, registers
// untouched); a Windows holder killed outright frees the card, so the next run switches; a
// reader's lock on config stops neither.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "wine_run.h"

namespace mx::test {
namespace {

using WineCardLock = WineRun;

const char* const kMainTitle = "^Muxaphon 3.5$";
const Regs kPreset{0x7F, 0x123, 0x456};
const Regs kSwitchedOn{0x40, 0xB8, 0x6F};  // model 0, Tuner, from zeroed registers

TEST_F(WineCardLock, WhileTheLinuxDialogHoldsTheCardTheWindowsProgramLeavesItAlone) {
  CreateCards({"878"});
  StoreSettings("0", "0");
  cards.SetRegs(0, kPreset.inputFormat, kPreset.gpioData, kPreset.gpioOutEnable);

  auto holder = StartLinux();
  ASSERT_TRUE(holder->started());
  // The dialog opens the card before it shows itself.
  const std::string window = FindWindowOf(kMainTitle, 0);
  ASSERT_FALSE(window.empty()) << holder->Stderr();
  ASSERT_FALSE(IsLockFree(cards.LockFileOf(0))) << "the Linux dialog does not hold the card";

  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    ExpectNoCardRun(RunExe({mode}));
    EXPECT_EQ(ReadRegs(), kPreset);
  }

  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}).status, 0);
  Keys({"Escape"});
  EXPECT_EQ(holder->Wait(kWinePatience), 0) << holder->Stderr();

  // With the holder gone the same run switches: the refusals were the lock's.
  cards.SetRegs(0, 0, 0, 0);
  const ProcessResult r = RunExe({"1"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadRegs(), kSwitchedOn);
}

TEST_F(WineCardLock, TheWindowsDialogHoldsTheCardUntilItIsKilled) {
  CreateCards({"878"});
  cards.SetRegs(0, kPreset.inputFormat, kPreset.gpioData, kPreset.gpioOutEnable);

  auto holder = StartExe();
  ASSERT_TRUE(holder->started());
  ASSERT_FALSE(FindWindowOf(kMainTitle, holder->Pid()).empty()) << holder->Stderr();
  ASSERT_FALSE(IsLockFree(cards.LockFileOf(0))) << "the Windows dialog does not hold the card";

  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    ExpectNoCardRun(RunLinux({mode}));
    EXPECT_EQ(ReadRegs(), kPreset);
  }

  // Killed outright, the program closes nothing itself: the wineserver closes its handles when
  // its process is gone, and with them goes the lock.
  ASSERT_EQ(kill(holder->Pid(), SIGKILL), 0);
  EXPECT_EQ(holder->Wait(kWinePatience), std::nullopt);
  EXPECT_FALSE(holder->Running()) << "the killed program did not end";
  EXPECT_TRUE(WaitUntil([this] { return IsLockFree(cards.LockFileOf(0)); }, kWinePatience))
      << "the card stays held after its holder was killed";

  cards.SetRegs(0, 0, 0, 0);
  const ProcessResult r = RunLinux({"1"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ReadRegs(), kSwitchedOn);
}

// config is readable by everyone; a reader's lock on it keeps neither build from the card, whose
// lock is on resource0.
TEST_F(WineCardLock, AReadLockOnConfigKeepsNeitherBuildFromTheCard) {
  CreateCards({"878"});
  CardLock reader(cards.Devices().at(0) / "config", true);
  ASSERT_TRUE(reader.held());
  cards.SetRegs(0, 0, 0, 0);
  const ProcessResult windows = RunExe({"1"});
  EXPECT_EQ(windows.exitStatus, 0) << windows.err;
  EXPECT_EQ(ReadRegs(), kSwitchedOn);
  cards.SetRegs(0, 0, 0, 0);
  const ProcessResult native = RunLinux({"1"});
  EXPECT_EQ(native.exitStatus, 0) << native.err;
  EXPECT_EQ(ReadRegs(), kSwitchedOn);
}

}  // namespace
}  // namespace mx::test
