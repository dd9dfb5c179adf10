// SPDX-License-Identifier: MIT
// muxaphon.exe of the win32 build under Wine, driven from Linux: virtual card trees made by
// muxaphon-vcard, the Windows program started through cmake/wine-run.sh in the build's prefix
// (on the run's wineserver and X server), the Linux muxaphon beside it, the registers read from
// the Linux side, and the dialogs found and typed into with xdotool.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card_regs.h"
#include "running_program.h"
#include "vcard_fixture.h"
#include "x_input.h"

namespace mx::test {

// Seconds to wait for a program to react; also the limit of one batch run.
inline constexpr int kWinePatience = kXPatience;

// The Windows path of a Linux path: Wine's drive Z: is the Linux root.
std::string WindowsPathOf(const std::filesystem::path& path);
// The same in the short (8.3) names Wine makes up for long ones ("Z:\tmp\MUXAPH~1\sysroot"), as
// Wine's winepath gives it; "" when it cannot.
std::string ShortWindowsPathOf(const std::filesystem::path& path);

// The win32 build's prefix: $MUXAPHON_WINEPREFIX as the test run sets it, otherwise
// wineprefix/ beside muxaphon.exe's bin/, where cmake/wine-run.sh looks.
std::filesystem::path WinePrefix();

// The X display the programs draw on, ":N": the run's (named in $MUXAPHON_DISPLAY_FILE), or an
// Xvfb of this test program's own when it runs alone; "" when there is none.
std::string TestDisplay();

// What the probe (wine_dialog_probe.exe) read of a control of a dialog under Wine.
struct ControlView {
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;  // pixels from the dialog window's top-left corner
  long selection = -1;                      // a combo box's selected row
};

class WineRun : public ::testing::Test {
 protected:
  // Wine's profile service keeps the bare "mx.ini" here, in the prefix's Windows directory.
  static std::filesystem::path ProfileFile() { return WinePrefix() / "drive_c/windows/mx.ini"; }

  void SetUp() override;
  void TearDown() override;

  void CreateCards(const std::vector<std::string>& chips);
  // The settings file where muxaphon.exe reads it; LINE_END "\r\n" as Windows writes it.
  void StoreSettings(const std::string& typ, const std::string& input, const std::string& lineEnd = "\r\n") const;
  std::optional<std::string> Settings() const { return ReadFileText(ProfileFile()); }

  // One batch run of muxaphon.exe under Wine on this test's tree; ended by force after the
  // patience has passed, so that a hang shows as SIGKILL.
  ProcessResult RunExe(const std::vector<std::string>& args);
  // One batch run of the Linux muxaphon on the same tree.
  ProcessResult RunLinux(const std::vector<std::string>& args);
  // A batch run (of either program) that found no card it could use: it ended by itself with
  // exit status 1 and printed nothing.
  static void ExpectNoCardRun(const ProcessResult& r) {
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_EQ(r.out + r.err, "");
  }
  // The dialog mode of either program, left running on the test's display.
  std::unique_ptr<RunningProgram> StartExe();
  std::unique_ptr<RunningProgram> StartLinux();

  Regs ReadRegs(std::size_t card = 0) const { return RegsOf(cards, card); }

  // The X window of a visible window whose name matches NAME, of process PID when PID is not 0
  // (Wine names a window's Unix process in _NET_WM_PID); "" when none appears in time.
  static std::string FindWindowOf(const std::string& name, pid_t pid);
  // The control ID of the Windows dialog titled TITLE, read through the probe; nullopt when the
  // probe finds no such dialog or control.
  std::optional<ControlView> Probe(const std::string& title, int id);
  // The window's image in artefacts/NAME of the build tree.
  void Screenshot(const std::string& window, const std::string& name) const;
  // The darkest grey level (0..255) inside a rectangle of a screenshot; -1 when it cannot be read.
  int Darkest(const std::string& name, int x, int y, int width, int height) const;

  TempDir tmp;
  std::filesystem::path sysroot = tmp.path() / "sysroot";
  std::string sysrootName;  // MUXAPHON_SYSROOT for muxaphon.exe; empty: WindowsPathOf(sysroot)
  std::filesystem::path linuxConfigHome = tmp.path() / "config";
  VirtualCards cards{sysroot};
  std::filesystem::path artefacts = MUXAPHON_ARTEFACT_DIR;

 private:
  std::filesystem::path NewScratch();
  std::map<std::string, std::string> WineEnvironment() const;
  std::map<std::string, std::string> LinuxEnvironment() const;
  int scratches_ = 0;
};

}  // namespace mx::test
