// SPDX-License-Identifier: MIT
// The route a card takes, on trees muxaphon-vcard makes with a card that bttv owns: that card's
// registers are never touched, the chips' order and "the last card found is used" hold across
// both routes, and the trace names the node. A real V4L2 driver cannot answer here (the node is
// /dev/null's numbers, which answer no V4L2 request); the VM bed judges the route on bttv and vivid.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "bounded_run.h"

namespace fs = std::filesystem;
using mx::test::ProcessResult;

namespace {

constexpr std::uint32_t kInputFormat = 0x004, kGpioData = 0x200, kGpioOutEnable = 0x118;

class V4l2Route : public ::testing::Test {
 public:
  // A tree with CHIPS, the first of them owned by bttv, its node /dev/null's numbers.
  void MakeTree(const std::vector<std::string>& chips) {
    std::vector<std::string> argv = {MUXAPHON_VCARD, "create", "--bttv-node", "1:3", sysroot.string()};
    argv.insert(argv.end(), chips.begin(), chips.end());
    const ProcessResult r = mx::test::RunProgram(MUXAPHON_VCARD, argv, {}, {});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    mx::test::VirtualCards cards(sysroot);
    for (std::size_t i = 0; i < cards.Devices().size(); ++i) cards.SetRegs(i, 0x11, 0x22, 0x33);
  }

  ProcessResult Run(const char* mode, bool traced = true) const {
    std::map<std::string, std::string> env = {{"MUXAPHON_SYSROOT", sysroot.string()},
                                              {"XDG_CONFIG_HOME", (tmp.path() / "config").string()},
                                              {"HOME", tmp.path().string()}};
    if (traced) env["MUXAPHON_DEBUG"] = "1";
    return mx::test::RunBounded(MUXAPHON_BIN, {MUXAPHON_BIN, mode}, env, tmp.path(), std::chrono::seconds(30));
  }

  void ExpectUntouched(std::size_t card) const {
    mx::test::VirtualCards cards(sysroot);
    EXPECT_EQ(cards.ReadReg(card, kInputFormat), 0x11u) << "card " << card;
    EXPECT_EQ(cards.ReadReg(card, kGpioData), 0x22u) << "card " << card;
    EXPECT_EQ(cards.ReadReg(card, kGpioOutEnable), 0x33u) << "card " << card;
    EXPECT_TRUE(mx::test::IsLockFree(cards.LockFileOf(card))) << "card " << card;
  }

  mx::test::TempDir tmp;
  fs::path sysroot = tmp.path() / "sysroot";
};

TEST_F(V4l2Route, ACardBttvOwnsIsDrivenThroughItsNodeNeverItsRegisters) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the tree's device node";
  MakeTree({"878"});
  for (const char* mode : {"1", "0"}) {
    SCOPED_TRACE(mode);
    const ProcessResult quiet = Run(mode, false);
    EXPECT_EQ(quiet.exitStatus, 1) << "the node answers no V4L2 request: nothing was switched";
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    const ProcessResult traced = Run(mode);
    EXPECT_EQ(traced.exitStatus, 1);
    const std::string node = (sysroot / "dev/video0").string();
    EXPECT_NE(traced.err.find("driver: " + node + ": VIDIOC_"), std::string::npos) << traced.err;
    EXPECT_EQ(traced.err.find("BTDRV_Open(0x109E, 0x036E"), std::string::npos)
        << "the Bt878 is not opened through the card access layer: " << traced.err;
    ExpectUntouched(0);
  }
}

TEST_F(V4l2Route, TheLastChipFoundIsUsedAcrossBothRoutes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the tree's device node";
  // The Bt878 (bttv's, probed third) then the Bt879 (registers, probed last): the Bt879 is used.
  MakeTree({"878", "879"});
  ProcessResult r = Run("1");
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  ExpectUntouched(0);
  mx::test::VirtualCards cards(sysroot);
  EXPECT_NE(cards.ReadReg(1, kGpioOutEnable), 0x33u) << "the Bt879 was switched";

  // The Bt879 is bttv's, the Bt878 on registers: the Bt879, probed last, takes the V4L2 route, and
  // the Bt878 is given back unswitched.
  fs::remove_all(sysroot);
  MakeTree({"879", "878"});
  r = Run("1");
  EXPECT_EQ(r.exitStatus, 1) << "the node answers no V4L2 request";
  EXPECT_NE(r.err.find("/dev/video0: VIDIOC_"), std::string::npos) << r.err;
  ExpectUntouched(0);
  ExpectUntouched(1);
}

TEST_F(V4l2Route, ANodeTheUserCannotOpenNamesItsGroupAndNotTheCardGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the tree's device node and to run as another user";
  MakeTree({"878"});
  mx::test::WriteFileText(sysroot / "etc/group", "video:x:44:\nmuxaphon:x:4711:\n");
  const fs::path node = sysroot / "dev/video0";
  ASSERT_EQ(::chown(node.c_str(), 0, 44), 0);
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  std::map<std::string, std::string> env = {{"MUXAPHON_SYSROOT", sysroot.string()},
                                            {"MUXAPHON_DEBUG", "1"},
                                            {"XDG_CONFIG_HOME", (tmp.path() / "config").string()},
                                            {"HOME", tmp.path().string()}};
  const ProcessResult r = mx::test::RunBounded(
      "/usr/bin/setpriv", {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", MUXAPHON_BIN, "1"},
      env, tmp.path(), std::chrono::seconds(30));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("Cannot open " + node.string() + ": Permission denied; run as root or join group video"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("group muxaphon"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("unload"), std::string::npos) << r.err;
  ExpectUntouched(0);
}

}  // namespace
