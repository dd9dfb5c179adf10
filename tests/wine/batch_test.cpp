// SPDX-License-Identifier: MIT
// The batch modes of muxaphon.exe under Wine on a virtual card tree: "1" switches the stored
// source on and "0" mutes, for every card model, with the settings in Wine's Windows directory
// and the registers read from the Linux side; without a card the run ends with status 1. The
// Linux program's own table is tests/e2e/batch_test.cpp; both expect what model_values.h says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model_regs.h"
#include "tools/vcard_tree.h"
#include "wine_run.h"

namespace fs = std::filesystem;

namespace mx::test {
namespace {

using WineBatch = WineRun;

// Every file of a tree with its bytes, to show that a run changed nothing.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = entry.is_regular_file() ? ReadFileText(entry.path()).value_or("(unreadable)") : "(not a file)";
  }
  return files;
}

TEST_F(WineBatch, EveryModelSwitchesOnItsSourceAndMutes) {
  CreateCards({"878"});
  for (const ModelValues& m : kModels) {
    // Each model with another source, so that all four sources come round; and the settings
    // file with Windows' line ends and with Linux' in turn, as the program reads either.
    const int source = m.card % 4;
    const std::string lineEnd = m.card % 2 == 0 ? "\r\n" : "\n";
    SCOPED_TRACE("model " + std::to_string(m.card) + " source " + std::to_string(source) +
                 (lineEnd == "\n" ? ", LF" : ", CR LF"));
    StoreSettings(std::to_string(m.card), std::to_string(source), lineEnd);
    const auto stored = Settings();

    cards.SetRegs(0, 0, 0, 0);
    ProcessResult r = RunExe({"1"});
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadRegs(), SwitchedOnFromZero(m, source));

    SetRegsOf(cards, 0, kBeforeMute);
    r = RunExe({"0"});
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadRegs(), MutedFrom(m));

    EXPECT_EQ(Settings(), stored) << "a batch run wrote the settings file";
  }
}

// Settings files that are not what a settings file should be, read by Wine's profile service:
// the run takes what the lines say, and never hangs or writes; one that is there but cannot be
// read (a directory, a FIFO) switches nothing and ends with 1. The FIFO can only be made from
// the Linux side.
TEST_F(WineBatch, SettingsThatAreBinaryHugeOrNoFileTakeWhatTheLinesSay) {
  CreateCards({"878"});
  std::string binary(256 * 1024, '\0');
  unsigned seed = 20240229;
  for (char& c : binary) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  std::string manySections;
  for (int s = 0; s < 120000; ++s) manySections += "[S" + std::to_string(s) + "]\r\nkey=value\r\n";
  const fs::path file = ProfileFile();
  struct Case {
    const char* what;
    std::function<void()> make;
    Regs expected;
    int exitStatus;
  };
  // A file that is there but cannot be read names no card model: nothing is switched.
  // clang-format off
  const Case cases[] = {
      {"binary bytes", [&] { WriteFileText(file, binary + "\n[Quelle]\nInput=2\n"); }, {0x20, 0x29, 0x6F}, 0},
      {"several megabytes", [&] { WriteFileText(file, manySections + "[Karte]\r\nTyp=8\r\n[Quelle]\r\nInput=1\r\n"); },
       {0x60, 0x10000, 0x30003}, 0},
      {"a directory", [&] { fs::create_directory(file); }, {0, 0, 0}, 1},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, {0, 0, 0}, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file);
    c.make();
    const fs::file_type type = fs::symlink_status(file).type();
    const auto text = type == fs::file_type::regular ? Settings() : std::nullopt;
    cards.SetRegs(0, 0, 0, 0);
    const ProcessResult r = RunExe({"1"});
    EXPECT_EQ(r.termSignal, 0) << "SIGKILL means it hung";
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadRegs(), c.expected);
    EXPECT_EQ(fs::symlink_status(file).type(), type);
    if (text) {
      EXPECT_EQ(Settings(), text) << "a batch run wrote the settings file";
    }
  }
  fs::remove_all(file);
}

// The root in the extended-length form (\\?\Z:\...), where kernel32 takes '/' as a letter of a
// name, switches the card as the plain Z:\... does. A root longer than MAX_PATH opens only in that
// form; on Windows it switches too, but Wine 8's GetFinalPathNameByHandleW fails past MAX_PATH
// with any buffer (ERROR_MORE_DATA), so no file of such a tree can be shown to lie inside it:
// under Wine the run is refused and the card is left alone.
TEST_F(WineBatch, ExtendedLengthAndLongRootsSwitchTheCardAsAPlainOne) {
  const fs::path deep = tmp.path() / std::string(120, 'l') / std::string(120, 'o') / "sysroot";
  ASSERT_GT(WindowsPathOf(deep).size(), std::size_t{260});
  for (const fs::path& root : {sysroot, deep}) {
    const ProcessResult made = RunProgram(MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", root.string(), "878"}, {}, {});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
  }
  const VirtualCards deepCards{deep};
  const struct {
    std::string name;
    const VirtualCards& cards;
    bool pastWinesFinalPathLimit;
  } roots[] = {
      {WindowsPathOf(sysroot), cards, false},
      {"\\\\?\\" + WindowsPathOf(sysroot), cards, false},
      {"\\\\?\\" + WindowsPathOf(sysroot) + "\\", cards, false},
      {WindowsPathOf(deep), deepCards, true},
      {"\\\\?\\" + WindowsPathOf(deep), deepCards, true},
  };
  const ModelValues& model = kModels[3];
  StoreSettings("3", "1");
  for (const auto& root : roots) {
    SCOPED_TRACE(root.name);
    sysrootName = root.name;
    root.cards.SetRegs(0, 0, 0, 0);
    const ProcessResult r = RunExe({"1"});
    EXPECT_EQ(r.exitStatus, root.pastWinesFinalPathLimit ? 1 : 0) << r.err;
    const Regs expected = root.pastWinesFinalPathLimit ? Regs{0, 0, 0} : SwitchedOnFromZero(model, 1);
    EXPECT_EQ(RegsOf(root.cards, 0), expected);
  }
}

TEST_F(WineBatch, WithoutACardBothModesEndWithStatus1AndChangeNothing) {
  // Devices the scan must pass over: another vendor's, one of them with a Bt878's device id.
  auto otherVendors = [this] {
    std::vector<vcard::VirtualCard> devices;
    for (const std::uint32_t device : {0x2918u, 0x036eu}) {
      vcard::VirtualCard card = vcard::StandardCard(*Bt8x8ChipOfNumber(878), static_cast<unsigned>(devices.size()));
      card.vendor = 0x8086;
      card.device = device;
      card.uio.reset();
      devices.push_back(card);
    }
    std::string why;
    ASSERT_TRUE(vcard::CreateTree(sysroot.string(), devices, false, why)) << why;
  };
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"devices of other vendors only", otherVendors},
      {"an empty devices directory", [this] { fs::create_directories(sysroot / "sys/bus/pci/devices"); }},
      {"a root without sys/bus/pci/devices", [this] { fs::create_directories(sysroot); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sysroot);
    c.make();
    StoreSettings("0", "0");
    const auto stored = Settings();
    const auto before = Snapshot(sysroot);
    for (const char* mode : {"0", "1"}) {
      SCOPED_TRACE(std::string("mode ") + mode);
      ExpectNoCardRun(RunExe({mode}));
      EXPECT_EQ(Snapshot(sysroot), before);
      EXPECT_EQ(Settings(), stored);
    }
  }
}

}  // namespace
}  // namespace mx::test
