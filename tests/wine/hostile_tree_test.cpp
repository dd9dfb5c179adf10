// SPDX-License-Identifier: MIT
// muxaphon.exe under Wine on trees a hostile user builds from the Linux side, where Windows
// itself could not make them: FIFOs in place of files, a link out of the tree, a tiny register
// region, and resource0 truncated while the dialog has it mapped. As with the Linux build, none
// may hang the program, end it, or let it write anything outside the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "wine_run.h"

namespace fs = std::filesystem;

namespace mx::test {
namespace {

using WineHostileTree = WineRun;

TEST_F(WineHostileTree, AFifoInPlaceOfAnyFileEndsTheRunAtOnce) {
  const struct {
    const char* file;  // of the card's device directory, or of the tree with a leading '/'
    int exitStatus;
  } cases[] = {
      {"device", 1},    {"resource", 1}, {"irq", 1},       {"config", 1},
      {"resource0", 1}, {"vendor", 1},   {"/dev/uio0", 0},  // the interrupt device is one; and the program never
                                                            // enables the interrupt
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(sysroot);
    CreateCards({"878"});
    const fs::path path = c.file[0] == '/' ? sysroot / (c.file + 1) : cards.Devices().at(0) / c.file;
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const ProcessResult r = RunExe({"1"});
    EXPECT_EQ(r.termSignal, 0) << "SIGKILL means it hung";
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    if (c.exitStatus == 0) {
      EXPECT_EQ(ReadRegs(), (Regs{0x40, 0xB8, 0x6F}));
    }
  }
}

TEST_F(WineHostileTree, Resource0LinkedOutOfTheTreeIsNotTouched) {
  CreateCards({"878"});
  const fs::path outside = tmp.path() / "someone-elses-file";
  WriteFileText(outside, std::string(0x1000, '\0'));
  const fs::path resource0 = cards.Devices().at(0) / "resource0";
  fs::remove(resource0);
  fs::create_symlink(outside, resource0);

  for (const char* mode : {"1", "0"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    ExpectNoCardRun(RunExe({mode}));
  }
  EXPECT_EQ(ReadFileText(outside), std::string(0x1000, '\0'));
}

// Linux tells names apart by their case: the tree is the directory MUXAPHON_SYSROOT names,
// however that is spelt (short names, "..", other case where nothing else matches), and not a
// twin beside it whose name differs only in case, or in a letter Windows' code page would fold
// onto the plain one ("sysrōot"), however a link reaches that.
TEST_F(WineHostileTree, TheTreeIsTheDirectoryItsRootNamesNotATwinSpeltAlike) {
  enum class Named { AsIs, ByShortName, ThroughDotDot, InOtherCase };
  const struct {
    const char* what;
    Named root;
    const char* twin;       // made beside the tree, with a file "victim" in it; "": none
    const char* resource0;  // "": the file itself; else a link to this (below the test's directory
                            // unless it starts with "..")
  } cases[] = {
      {"the root as named", Named::AsIs, "", ""},
      {"the root by its short name", Named::ByShortName, "", ""},
      {"the root through ..", Named::ThroughDotDot, "", ""},
      {"the root in other case", Named::InOtherCase, "", ""},
      {"a link to a file of the tree through ..", Named::AsIs, "", "../../../../../inside/resource0"},
      {"a link to the twin", Named::AsIs, "SYSROOT", "SYSROOT/victim"},
      {"a link to the twin through ..", Named::AsIs, "SYSROOT", "../../../../../../SYSROOT/victim"},
      {"a link to the twin, the root by its short name", Named::ByShortName, "SYSROOT", "SYSROOT/victim"},
      {"a link to the twin, the root through ..", Named::ThroughDotDot, "SYSROOT", "SYSROOT/victim"},
      {"a link to a twin with a folded letter", Named::AsIs, "sysr\u014dot", "sysr\u014dot/victim"},
      {"a link to a twin with a folded letter through ..", Named::AsIs, "sysr\u014dot",
       "../../../../../../sysr\u014dot/victim"},
  };
  const std::string zeros(0x1000, '\0');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path twin = tmp.path() / (*c.twin != '\0' ? c.twin : "no-twin");
    fs::remove_all(sysroot);
    fs::remove_all(twin);
    CreateCards({"878"});
    const fs::path resource0 = cards.Devices().at(0) / "resource0";
    if (*c.twin != '\0') {
      fs::create_directories(twin);
      WriteFileText(twin / "victim", zeros);
    }
    if (*c.resource0 != '\0') {
      fs::create_directories(sysroot / "inside");
      fs::rename(resource0, sysroot / "inside" / "resource0");
      const std::string target = c.resource0;
      fs::create_symlink(target.starts_with("..") ? fs::path(target) : tmp.path() / target, resource0);
    }
    switch (c.root) {
      case Named::AsIs: sysrootName = WindowsPathOf(sysroot); break;
      case Named::ByShortName: sysrootName = ShortWindowsPathOf(sysroot); break;
      case Named::ThroughDotDot: sysrootName = WindowsPathOf(sysroot) + "\\sys\\.."; break;
      case Named::InOtherCase: sysrootName = WindowsPathOf(tmp.path() / "SysRoot"); break;
    }
    ASSERT_FALSE(sysrootName.empty()) << "winepath -s gave no short name";
    if (c.root != Named::AsIs) {
      ASSERT_NE(sysrootName, WindowsPathOf(sysroot)) << "not named otherwise";
    }
    const ProcessResult r = RunExe({"1"});
    if (*c.twin != '\0') {
      ExpectNoCardRun(r);
      EXPECT_TRUE(ReadFileText(twin / "victim") == zeros) << "written outside the tree";
    } else {
      EXPECT_EQ(r.exitStatus, 0) << r.err;
      EXPECT_EQ(ReadRegs(), (Regs{0x40, 0xB8, 0x6F}));
    }
  }
}

TEST_F(WineHostileTree, ASixteenByteRegionIsNoCardAndIsLeftAlone) {
  CreateCards({"878"});
  const fs::path device = cards.Devices().at(0);
  // The resource line and the file both say 16 bytes.
  std::string resource = ReadFileText(device / "resource").value_or("");
  const std::size_t end = resource.find(' ', resource.find(' ') + 1);
  const std::uint64_t base = std::stoull(resource.substr(0, resource.find(' ')), nullptr, 16);
  char line[80];
  std::snprintf(line, sizeof line, "0x%016llx 0x%016llx", static_cast<unsigned long long>(base),
                static_cast<unsigned long long>(base + 0xf));
  resource.replace(0, end, line);
  WriteFileText(device / "resource", resource);
  fs::resize_file(device / "resource0", 16);

  for (const char* mode : {"1", "0"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    ExpectNoCardRun(RunExe({mode}));
  }
  EXPECT_EQ(ReadFileText(device / "resource0"), std::string(16, '\0'));
}

// Windows refuses to shorten a file that has a view; the Linux side can, and the dialog's next
// register access then meets pages the file no longer has.
TEST_F(WineHostileTree, SoundOnAfterResource0WasTruncatedUnderTheViewKillsNothing) {
  CreateCards({"878"});
  const fs::path resource0 = cards.Devices().at(0) / "resource0";
  auto program = StartExe();
  ASSERT_TRUE(program->started());
  const std::string main = FindWindowOf("^Muxaphon 3.5$", program->Pid());
  ASSERT_FALSE(main.empty()) << program->Stderr();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);

  fs::resize_file(resource0, 0);
  Keys({"Return"});  // "Sound On": stores, then six register accesses on the lost pages
  EXPECT_TRUE(WaitUntil([&] { return Settings().has_value(); }, kWinePatience));
  EXPECT_FALSE(FindWindowOf("^Muxaphon 3.5$", program->Pid()).empty()) << "the dialog must still be open";
  EXPECT_TRUE(program->Running());
  Keys({"Escape"});
  EXPECT_EQ(program->Wait(kWinePatience), 0) << "ended by a signal or a crash, or still running: " << program->Stderr();
  EXPECT_EQ(fs::file_size(resource0), 0u) << "no write reached the file";
  // The card still works for the next run once the file has its size again.
  fs::resize_file(resource0, 0x1000);
  const ProcessResult r = RunExe({"1"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadRegs(), (Regs{0x40, 0xB8, 0x6F}));
}

}  // namespace
}  // namespace mx::test
