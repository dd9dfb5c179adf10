// SPDX-License-Identifier: MIT
// MUXAPHON_DEBUG=1: the real `muxaphon 1` on virtual trees staged as a real machine goes wrong
// (rights, a held lock, a bound kernel driver, lockdown) writes one line per failed step, the
// driver's reason with what to do and then the card access layer's message. Unset, nothing.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "bounded_run.h"

namespace fs = std::filesystem;
using mx::test::ProcessResult;

namespace {

// The staged etc/group lines spell this id out as 4321, so a change here has to be made in their
// text too.
constexpr gid_t kCardGroup = 4321;
// Run passes the same id to setpriv as literal text, so both places change together.
constexpr uid_t kNobody = 65534;
// LineOfTheBt878 finds the line by this text, and the table test also compares it with the line's
// tail, so it carries no newline.
const char* const kOpenBt878 = "BTDRV: BTDRV_Open(0x109E, 0x036E, 0): error - could not lock device, already in use";

// The expected messages contain this name. A system whose user database has no entry for the id
// gets "nobody".
std::string NobodyName() {
  const passwd* entry = ::getpwuid(kNobody);
  return entry != nullptr ? entry->pw_name : "nobody";
}

class DebugTrace : public ::testing::Test {
 public:
  void SetUp() override { MakeTree(); }

  // A fresh tree with one Bt878.
  void MakeTree() {
    // SetUp makes one tree and the table test makes another for each case. Removing the old one
    // keeps modes, links and group lines of one case out of the next.
    fs::remove_all(sysroot);
    const ProcessResult r =
        mx::test::RunProgram(MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", sysroot.string(), "878"}, {}, {});
    // A failed assertion leaves this function here, before at(0) could throw on an empty device
    // list.
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    device = mx::test::VirtualCards(sysroot).Devices().at(0);
    // Another user must reach the tree, as anyone reaches /sys.
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  }

  // Root owns the file, so a run as nobody is judged by the group or the others bits: 0660 with
  // group 4321 gives it nothing, 0644 only reading. Giving files to root needs root, so callers
  // check geteuid() first.
  void Mode(const char* file, mode_t mode, gid_t group = 0) {
    ASSERT_EQ(::chown((device / file).c_str(), 0, group), 0);
    ASSERT_EQ(::chmod((device / file).c_str(), mode), 0);
  }
  // This is the tree's own group file, not the machine's; it ties the name cardgrp to id 4321.
  void Groups(const std::string& lines) { mx::test::WriteFileText(sysroot / "etc/group", lines); }

  // `muxaphon 1`, as root or as nobody (no other groups), with MUXAPHON_DEBUG=1 unless QUIET.
  ProcessResult Run(bool asNobody, bool quiet = false) const {
    std::map<std::string, std::string> env = {{"MUXAPHON_SYSROOT", sysroot.string()},
                                              {"XDG_CONFIG_HOME", (tmp.path() / "config").string()},
                                              {"HOME", (tmp.path() / "home").string()}};
    if (!quiet) env["MUXAPHON_DEBUG"] = "1";
    std::vector<std::string> argv = {MUXAPHON_BIN, "1"};
    // The prefix goes before the program, giving setpriv, its options, MUXAPHON_BIN, "1". Without
    // --clear-groups the child would keep root's supplementary groups, and their rights with them.
    if (asNobody) argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    // argv[0] is read after the insertion, so it names setpriv for a run as nobody and muxaphon
    // otherwise.
    return mx::test::RunBounded(argv[0], argv, env, tmp.path(), std::chrono::seconds(30));
  }

  // Members are initialised in the order of declaration, and sysroot is built from tmp, so tmp
  // stays first.
  mx::test::TempDir tmp;
  fs::path sysroot = tmp.path() / "sysroot";
  fs::path device;
};

// The line of the Bt878's open, which fails in every staged case: the driver's reason first, the
// layer's message at its end.
std::string LineOfTheBt878(const std::string& err) {
  const std::size_t at = err.find(kOpenBt878);
  if (at == std::string::npos) return "";
  // The line starts after the last newline before the match, or at 0 if there is none: with a
  // newline at index 1, start is 2.
  const std::size_t start = err.rfind('\n', at) == std::string::npos ? 0 : err.rfind('\n', at) + 1;
  // The newline itself is left out. If the last line has none, find gives npos and substr stops at
  // the end of the text.
  return err.substr(start, err.find('\n', at) - start);
}

TEST_F(DebugTrace, EachStagedRefusalNamesTheFileTheReasonAndWhatToDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stage another user's rights";
  const std::string nobody = NobodyName();
  const struct {
    const char* what;
    std::function<void(DebugTrace&)> stage;
    std::vector<std::string> expected;  // in the Bt878's line, in this order
  } cases[] = {
      {"resource0 for a group the user joined but has not logged in to",
       [&](DebugTrace& t) {
         // The group file lists nobody as a member while the process runs without group 4321,
         // which is the state of a user who has not logged in again.
         t.Mode("resource0", 0660, kCardGroup);
         t.Groups("root:x:0:\ncardgrp:x:4321:someone," + nobody + "\n");
       },
       {"/resource0: Permission denied; ",
        nobody + " was added to group cardgrp but has not logged in again since: log in again"}},
      {"resource0 for a group the user is not in",
       [&](DebugTrace& t) {
         // Same rights as in the case before, but the member list is empty, so the advice changes
         // from logging in again to joining the group.
         t.Mode("resource0", 0660, kCardGroup);
         t.Groups("cardgrp:x:4321:\n");
       },
       {"/resource0: Permission denied; run as root or join group cardgrp (sudo adduser " + nobody +
            " cardgrp, then log in again; ",
        "add only users you would trust with root)"}},
      {"resource0 readable, not writable",
       [](DebugTrace& t) {
         // With config open to everyone, resource0 is the one of the two whose mode refuses
         // nobody.
         t.Mode("config", 0666);
         t.Mode("resource0", 0644);
       },
       {"Cannot open ",
        "/resource0: Permission denied; its mode 0644 gives group root only read and everyone else only read: run as "
        "root"}},
      {"a kernel driver bound to the card",
       [](DebugTrace& t) {
         t.Mode("config", 0666);
         t.Mode("resource0", 0600);
         fs::create_directories(t.sysroot / "sys/bus/pci/drivers/bttv");
         // The last part of the link's target, bttv, is the driver name the message must give.
         fs::create_symlink("../../../bus/pci/drivers/bttv", t.device / "driver");
       },
       {"/resource0: Permission denied",
        "; the kernel driver bttv holds the card: unload bttv (sudo modprobe -r bttv)"}},
      {"the kernel in lockdown",
       [](DebugTrace& t) {
         t.Mode("resource0", 0644);
         // The brackets mark the active mode, which the message must repeat as "(integrity)". The
         // mode 0644 refuses nobody as well, so both reasons are expected, the file's mode first.
         mx::test::WriteFileText(t.sysroot / "sys/kernel/security/lockdown", "none [integrity] confidentiality\n");
       },
       {"/resource0: Permission denied; its mode 0644 gives group root only read and everyone else only read: run as "
        "root",
        "; the kernel is in lockdown (integrity), which keeps the card's registers from every program"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTree();
    c.stage(*this);
    const ProcessResult r = Run(true);
    // A run ended at the time limit or by a crash shows up here, apart from a plain refusal with
    // status 1.
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 1);
    const std::string line = LineOfTheBt878(r.err);
    ASSERT_FALSE(line.empty()) << r.err;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("driver: ", 0), 0u) << "the driver's reason leads: " << line;
    // The subtraction cannot wrap, because a line that is not empty contains kOpenBt878.
    EXPECT_EQ(line.substr(line.size() - std::strlen(kOpenBt878)), kOpenBt878) << "the layer's message ends it";
    std::size_t from = 0;
    for (const std::string& part : c.expected) {
      const std::size_t at = line.find(part, from);
      EXPECT_NE(at, std::string::npos) << "\"" << part << "\" in: " << line;
      // Searching on from the end of each match proves the order. A missing part leaves the
      // position alone, so the later parts are still checked.
      if (at != std::string::npos) from = at + part.size();
    }
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(DebugTrace, ACardHeldByAnotherProgramSaysSo) {
  // The holder lives to the end of the test, so the lock is still taken while muxaphon runs.
  mx::test::CardLock holder(device / "resource0");
  ASSERT_TRUE(holder.held());
  const ProcessResult r = Run(false);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(LineOfTheBt878(r.err), "driver: Cannot lock " + (device / "resource0").string() +
                                       ": the card is in use by another program; " + kOpenBt878)
      << r.err;
}

TEST_F(DebugTrace, ACardWhoseMemoryDecodingIsOffSaysHowToSwitchItOn) {
  // --force is given because SetUp has already made a tree there. The device path found then is
  // used again below, so the new card must appear under the same name.
  const ProcessResult made = mx::test::RunProgram(
      MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", "--force", "--decoding-off", sysroot.string()}, {}, {});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const ProcessResult r = Run(false);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(LineOfTheBt878(r.err).find(
                (device / "config").string() + ": memory space decoding is off in the command register (bit 1), so " +
                (device / "resource0").string() + " reaches nothing; switch the device on, as root: echo 1 > " +
                (device / "enable").string()),
            std::string::npos)
      << r.err;
}

TEST_F(DebugTrace, EveryProbeStepThatFindsNoCardHasALineTheFoundCardNone) {
  const ProcessResult r = Run(false);
  EXPECT_EQ(r.exitStatus, 0);
  const std::string devices = (sysroot / "sys/bus/pci/devices").string();
  // The whole of stderr is compared, which fixes the order of the three failed probes and shows
  // that the Bt878 found, 036e, adds no line.
  EXPECT_EQ(r.err, "driver: no device 109e:0350 in " + devices +
                       "; BTDRV: BTDRV_Open(0x109E, 0x0350, 0): error - Cannot find PCI card\n"
                       "driver: no device 109e:0351 in " +
                       devices +
                       "; BTDRV: BTDRV_Open(0x109E, 0x0351, 0): error - Cannot find PCI card\n"
                       "driver: no device 109e:036f in " +
                       devices + "; BTDRV: BTDRV_Open(0x109E, 0x036F, 0): error - Cannot find PCI card\n");
}

TEST_F(DebugTrace, AFifoInTheTreeIsNamed) {
  fs::remove(device / "resource");
  // mkfifo fails on an existing path, hence the removal first. Opening a FIFO for reading can wait
  // for a writer without end; the time limit in Run would turn that into a failure.
  ASSERT_EQ(::mkfifo((device / "resource").c_str(), 0644), 0);
  const ProcessResult r = Run(false);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("driver: " + (device / "resource").string() +
                       ": a FIFO, not a regular file; refused; BTDRV: BTDRV_Open(0x109E, 0x036E, 0): error - card "
                       "does not have all items expected for BTDRV\n"),
            std::string::npos)
      << r.err;
}

// Inside a tree a region file is never a link, not even one to a file of the same tree.
TEST_F(DebugTrace, ARegionFileThatIsALinkIsNamed) {
  // The renamed file keeps its contents and the relative link resolves to it, so being a link is
  // all that is wrong with resource0.
  fs::rename(device / "resource0", device / "registers");
  fs::create_symlink("registers", device / "resource0");
  const ProcessResult r = Run(false);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find((device / "resource0").string() + ": a symbolic link, not a regular file; refused"),
            std::string::npos)
      << r.err;
}

TEST_F(DebugTrace, UnsetTheRefusedRunPrintsNothing) {
  mx::test::CardLock holder(device / "resource0");
  ASSERT_TRUE(holder.held());
  // The second argument leaves MUXAPHON_DEBUG out of the settings; the refusal is the one from
  // ACardHeldByAnotherProgramSaysSo.
  const ProcessResult r = Run(false, true);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // Mode and setpriv need root, so other users check only the lock case. The lock is still held in
  // the second run, where nobody also lacks the right to write.
  if (::geteuid() == 0) {
    Mode("resource0", 0644);
    const ProcessResult other = Run(true, true);
    EXPECT_EQ(other.exitStatus, 1);
    EXPECT_EQ(other.err, "");
  }
}

}  // namespace
