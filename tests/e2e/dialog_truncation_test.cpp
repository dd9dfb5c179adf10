// SPDX-License-Identifier: MIT
// The dialog on a card whose resource0 is truncated while the dialog holds it mapped: "Sound On"
// (Enter) then meets pages the file no longer has, and the dialog goes on and ends normally.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "running_program.h"
#include "vcard_fixture.h"
#include "x_input.h"
#include "x_session.h"

namespace fs = std::filesystem;

namespace mx::test {
namespace {

constexpr int kPatience = kXPatience;

TEST(DialogTruncation, SoundOnAfterResource0WasTruncatedKillsNothing) {
  TempDir tmp;
  const fs::path sysroot = tmp.path() / "sysroot";
  const ProcessResult created = RunProgram(MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", sysroot.string(), "878"}, {}, {});
  ASSERT_EQ(created.exitStatus, 0) << created.err;
  const fs::path resource0 = VirtualCards(sysroot).Devices().at(0) / "resource0";

  XvfbSession x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  RunningProgram program(MUXAPHON_BIN, {MUXAPHON_BIN},
                         {{"MUXAPHON_SYSROOT", sysroot.string()},
                          {"XDG_CONFIG_HOME", (tmp.path() / "config").string()},
                          {"HOME", (tmp.path() / "home").string()},
                          {"DISPLAY", x.Display()}},
                         {"WAYLAND_DISPLAY"}, tmp.path());
  ASSERT_TRUE(program.started());
  setenv("DISPLAY", x.Display().c_str(), 1);  // for xdotool
  const std::string main = FindWindow("^Muxaphon 3.5$");
  ASSERT_FALSE(main.empty()) << program.Stderr();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);

  fs::resize_file(resource0, 0);
  Keys({"Return"});  // "Sound On": six register accesses on the lost pages
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(tmp.path() / "config/muxaphon/mx.ini"); }, kPatience));
  EXPECT_TRUE(program.Running()) << "the dialog must still be open";
  Keys({"Escape"});
  EXPECT_EQ(program.Wait(kPatience), 0) << "ended by a signal, or still running: " << program.Stderr();
  EXPECT_EQ(fs::file_size(resource0), 0u) << "no write reached the file";
}

}  // namespace
}  // namespace mx::test
