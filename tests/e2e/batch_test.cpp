// SPDX-License-Identifier: MIT
// The batch modes end to end: the real muxaphon on a virtual card tree made by muxaphon-vcard,
// with settings in a temporary XDG_CONFIG_HOME and no display.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "card_regs.h"
#include "model_regs.h"
#include "vcard_fixture.h"

namespace fs = std::filesystem;
using mx::test::ProcessResult;
using mx::test::Regs;
using mx::test::VirtualCards;

namespace {

const char* const kBt848 = "0x0350";
const char* const kBt878 = "0x036e";

class BatchRun : public ::testing::Test {
 protected:
  void CreateCards(const std::vector<std::string>& chips) {
    std::vector<std::string> argv = {MUXAPHON_VCARD, "create", sysroot.string()};
    argv.insert(argv.end(), chips.begin(), chips.end());
    const ProcessResult r = mx::test::RunProgram(MUXAPHON_VCARD, argv, {}, {});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
  }

  void StoreSettings(const std::string& typ, const std::string& input) {
    mx::test::WriteFileText(settingsFile, "[Karte]\nTyp=" + typ + "\n[Quelle]\nInput=" + input + "\n");
  }

  ProcessResult Run(const std::vector<std::string>& args, const std::string& program = MUXAPHON_BIN,
                    bool debug = false) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = {{"MUXAPHON_SYSROOT", sysroot.string()},
                                              {"XDG_CONFIG_HOME", configHome.string()},
                                              {"HOME", (tmp.path() / "home").string()}};
    if (debug) env["MUXAPHON_DEBUG"] = "1";
    return mx::test::RunProgram(program, argv, env, {"DISPLAY", "WAYLAND_DISPLAY"});
  }

  // One batch run that must succeed quietly.
  void RunQuietly(const std::string& mode) {
    const ProcessResult r = Run({mode});
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }

  Regs ReadRegs(std::size_t card = 0) const { return mx::test::RegsOf(cards, card); }

  // MODE switches nothing: it ends with 1, says nothing, and with the trace on names TRACE.
  void ExpectNothingSwitched(const std::string& mode, const Regs& preset, const std::string& trace) {
    ProcessResult r = Run({mode});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadRegs(), preset);
    r = Run({mode}, MUXAPHON_BIN, true);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find(trace), std::string::npos) << r.err;
    EXPECT_EQ(ReadRegs(), preset);
  }

  mx::test::TempDir tmp;
  fs::path sysroot = tmp.path() / "sysroot";
  fs::path configHome = tmp.path() / "config";
  fs::path settingsFile = configHome / "muxaphon" / "mx.ini";
  VirtualCards cards{sysroot};
};

using mx::test::kModels;
using mx::test::ModelValues;
using mx::test::MutedFrom;
using mx::test::SwitchedOnFromZero;

TEST_F(BatchRun, SwitchOnWritesEveryModelsValuesForEverySource) {
  CreateCards({"878"});
  for (const ModelValues& m : kModels) {
    for (int source : {0, 1, 2, 3, 7, -1}) {
      SCOPED_TRACE("model " + std::to_string(m.card) + " source " + std::to_string(source));
      cards.SetRegs(0, 0, 0, 0);
      StoreSettings(std::to_string(m.card), std::to_string(source));
      RunQuietly("1");
      EXPECT_EQ(ReadRegs(), SwitchedOnFromZero(m, source));
    }
  }
}

TEST_F(BatchRun, MuteDrivesEveryModelsMutePatternAndNothingElse) {
  CreateCards({"878"});
  for (const ModelValues& m : kModels) {
    SCOPED_TRACE("model " + std::to_string(m.card));
    SetRegsOf(cards, 0, mx::test::kBeforeMute);
    StoreSettings(std::to_string(m.card), "2");
    RunQuietly("0");
    EXPECT_EQ(ReadRegs(), MutedFrom(m));
  }
}

TEST_F(BatchRun, WorkedCases) {
  CreateCards({"878"});

  // Only bits 5 and 6 of the input format change.
  cards.SetRegs(0, 0x7F, 0, 0);
  StoreSettings("0", "0");
  RunQuietly("1");
  EXPECT_EQ(ReadRegs(), (Regs{0x5F, 0xB8, 0x6F}));

  // Bits 0x90 of model 0's mute pattern lie outside its mask and stay set on Video1.
  cards.SetRegs(0, 0, 0xB8, 0);
  StoreSettings("0", "1");
  RunQuietly("0");
  EXPECT_EQ(cards.ReadReg(0, REG_GPIO_DATA), 0xBCu);
  RunQuietly("1");
  EXPECT_EQ(cards.ReadReg(0, REG_GPIO_DATA), 0xBAu);

  // Model 1 has Video1 on multiplexer input 0.
  cards.SetRegs(0, 0x6B, 0, 0);
  StoreSettings("1", "1");
  RunQuietly("1");
  EXPECT_EQ(cards.ReadReg(0, REG_INPUT_FORMAT), 0x0Bu);

  // S-Video takes the Tuner columns.
  cards.SetRegs(0, 0, 0, 0);
  StoreSettings("8", "3");
  RunQuietly("1");
  EXPECT_EQ(ReadRegs(), (Regs{0x40, 0x20000, 0x30003}));

  // The output enable only ever gains bits.
  cards.SetRegs(0, 0, 0, 0x800000);
  StoreSettings("2", "0");
  RunQuietly("1");
  EXPECT_EQ(cards.ReadReg(0, REG_GPIO_OUT_ENABLE), 0x80000Fu);
}

TEST_F(BatchRun, NoSettingsFileMeansModel0Tuner) {
  CreateCards({"878"});
  RunQuietly("1");
  EXPECT_EQ(ReadRegs(), (Regs{0x40, 0xB8, 0x6F}));
  RunQuietly("0");
  EXPECT_EQ(ReadRegs(), (Regs{0x40, 0xBC, 0x6F}));
}

// A stored model with no row in the table switches nothing, and the run says so: exit 1, and
// the trace names the key, the value and the file.
TEST_F(BatchRun, ModelsOutsideTheTableTouchNoRegisterAndEnd1) {
  CreateCards({"878"});
  const Regs preset{0x7F, 0x123456, 0x654321};
  for (const char* typ : {"16", "-1", "999", "-99"}) {
    for (const char* mode : {"0", "1"}) {
      SCOPED_TRACE(std::string("Typ=") + typ + " mode " + mode);
      cards.SetRegs(0, preset.inputFormat, preset.gpioData, preset.gpioOutEnable);
      StoreSettings(typ, "1");
      ExpectNothingSwitched(mode, preset,
                            std::string("Typ=") + typ + " in section Karte of mx.ini is no card model (0 to 15)");
    }
  }
}

TEST_F(BatchRun, NeitherModeWritesOrCreatesTheSettingsFile) {
  CreateCards({"878"});
  for (const char* mode : {"0", "1"}) {
    RunQuietly(mode);
    EXPECT_FALSE(fs::exists(configHome)) << "mode " << mode;
  }
  const std::string text = "; kept as it is\n[Quelle]\nInput = 2\n[Karte]\nTyp=5\n[Other]\nx=y\n";
  mx::test::WriteFileText(settingsFile, text);
  cards.SetRegs(0, 0, 0, 0);
  for (const char* mode : {"0", "1"}) {
    RunQuietly(mode);
    EXPECT_EQ(mx::test::ReadFileText(settingsFile), text) << "mode " << mode;
    std::vector<fs::path> entries(fs::directory_iterator(settingsFile.parent_path()), fs::directory_iterator());
    EXPECT_EQ(entries, std::vector<fs::path>{settingsFile});
  }
  EXPECT_EQ(ReadRegs(), (Regs{0x20, 0x9, 0xF}));  // the stored model 5, Video2
}

// A settings file that is there but cannot be read names no card model: the run switches
// nothing, ends with 1 and the trace says which file and why. Defaults are for a missing file.
TEST_F(BatchRun, ASettingsFileThatCannotBeReadLeavesTheCardAloneAndEnds1) {
  CreateCards({"878"});
  const Regs preset{0x7F, 0x123456, 0x654321};
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;  // what the trace says behind the file's path
  };
  const Case cases[] = {
      {"a directory", [&] { fs::create_directories(settingsFile); }, ": Is a directory"},
      {"a sparse file of 1 GiB",
       [&] {
         mx::test::WriteFileText(settingsFile, "[Karte]\nTyp=5\n");
         fs::resize_file(settingsFile, std::uintmax_t{1} << 30);
       },
       ": larger than 16 MiB"},
  };
  for (const auto& [what, make, reason] : cases) {
    fs::remove_all(settingsFile);
    make();
    for (const char* mode : {"0", "1"}) {
      SCOPED_TRACE(std::string(what) + ", mode " + mode);
      cards.SetRegs(0, preset.inputFormat, preset.gpioData, preset.gpioOutEnable);
      ExpectNothingSwitched(mode, preset, settingsFile.string() + reason);
    }
  }
}

// Under every limit on open descriptors a run either switches the stored source or switches
// nothing and ends with 1: never the defaults of a file it could not open.
TEST_F(BatchRun, UnderAnyDescriptorLimitTheStoredSourceOrNothingIsSwitched) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own: out of them it reports faults that are none";
#endif
  CreateCards({"878"});
  StoreSettings("5", "2");
  const Regs untouched{0, 0, 0};
  const Regs stored{0x20, 0x9, 0xF};  // model 5, Video2, from zeroed registers
  bool settingsRefused = false;
  for (int limit = 3; limit <= 20; ++limit) {
    SCOPED_TRACE("--nofile=" + std::to_string(limit));
    cards.SetRegs(0, 0, 0, 0);
    const ProcessResult r =
        Run({"--nofile=" + std::to_string(limit), "--", MUXAPHON_BIN, "1"}, "/usr/bin/prlimit", true);
    EXPECT_EQ(r.termSignal, 0);
    if (r.exitStatus == 0) {
      EXPECT_EQ(ReadRegs(), stored);
    } else if (r.err.find("error while loading shared libraries") != std::string::npos) {
      // The loader could not open the C library (descriptors the test run passed on count too).
      EXPECT_EQ(r.exitStatus, 127);
      EXPECT_EQ(ReadRegs(), untouched);
    } else {
      EXPECT_EQ(r.exitStatus, 1) << r.err;
      EXPECT_EQ(ReadRegs(), untouched);
    }
    if (r.err.find(settingsFile.string() + ": Too many open files") != std::string::npos) settingsRefused = true;
  }
  EXPECT_TRUE(settingsRefused) << "no limit let the card open but not the settings file";
}

TEST_F(BatchRun, NoCardEndsWithStatus1AndNoOutput) {
  fs::create_directories(sysroot / "sys/bus/pci/devices");
  for (const char* mode : {"0", "1"}) {
    const ProcessResult r = Run({mode});
    EXPECT_EQ(r.exitStatus, 1) << "mode " << mode;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  // A root without any PCI tree: the driver channel does not open at all.
  fs::remove_all(sysroot);
  fs::create_directories(sysroot);
  const ProcessResult r = Run({"1"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_FALSE(fs::exists(configHome));
}

TEST_F(BatchRun, WithABt848AndABt878TheBt878IsProgrammedOnly) {
  CreateCards({"848", "878"});
  const auto bt848 = cards.FindCard(kBt848);
  const auto bt878 = cards.FindCard(kBt878);
  ASSERT_TRUE(bt848 && bt878);
  RunQuietly("1");
  EXPECT_EQ(ReadRegs(*bt878), (Regs{0x40, 0xB8, 0x6F}));
  EXPECT_EQ(ReadRegs(*bt848), (Regs{0, 0, 0}));
}

TEST_F(BatchRun, WhenTheBt878IsHeldTheBt848IsProgrammed) {
  CreateCards({"848", "878"});
  const auto bt848 = cards.FindCard(kBt848);
  const auto bt878 = cards.FindCard(kBt878);
  ASSERT_TRUE(bt848 && bt878);
  mx::test::CardLock holder(cards.LockFileOf(*bt878));
  ASSERT_TRUE(holder.held());
  RunQuietly("1");
  EXPECT_EQ(ReadRegs(*bt848), (Regs{0x40, 0xB8, 0x6F}));
  EXPECT_EQ(ReadRegs(*bt878), (Regs{0, 0, 0}));
}

TEST_F(BatchRun, OfTwoBt878OnlyTheFirstListedIsUsed) {
  CreateCards({"878", "878"});
  ASSERT_EQ(cards.Devices().size(), 2u);
  RunQuietly("1");
  EXPECT_EQ(ReadRegs(0), (Regs{0x40, 0xB8, 0x6F}));
  EXPECT_EQ(ReadRegs(1), (Regs{0, 0, 0}));
}

TEST_F(BatchRun, ACardHeldByAnotherProcessIsLeftAlone) {
  CreateCards({"878"});
  const Regs preset{0x7F, 0x123, 0x456};
  cards.SetRegs(0, preset.inputFormat, preset.gpioData, preset.gpioOutEnable);
  mx::test::CardLock holder(cards.LockFileOf(0));
  ASSERT_TRUE(holder.held());
  for (const char* mode : {"0", "1"}) {
    const ProcessResult r = Run({mode});
    EXPECT_EQ(r.exitStatus, 1) << "mode " << mode;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadRegs(), preset);
  }
}

// Firmware may leave an unused card with memory decoding off: its registers then reach nothing,
// so the run must not report them switched.
TEST_F(BatchRun, ACardWhoseMemoryDecodingIsOffIsNoCard) {
  const ProcessResult made =
      mx::test::RunProgram(MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", "--decoding-off", sysroot.string()}, {}, {});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const Regs preset{0x7F, 0x123, 0x456};
  cards.SetRegs(0, preset.inputFormat, preset.gpioData, preset.gpioOutEnable);
  for (const char* mode : {"0", "1"}) {
    const ProcessResult r = Run({mode});
    EXPECT_EQ(r.exitStatus, 1) << "mode " << mode;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadRegs(), preset);
  }
}

// A user other than root gets only the first 64 bytes of config from the kernel: enough for the
// program, which reads the command register and the base-address registers only.
TEST_F(BatchRun, AConfigFileOfSixtyFourBytesAsANonRootReaderSeesItIsEnough) {
  CreateCards({"878"});
  fs::resize_file(cards.Devices().at(0) / "config", 64);
  RunQuietly("1");
  EXPECT_EQ(ReadRegs(), (Regs{0x40, 0xB8, 0x6F}));
}

// config is readable by everyone (lspci), so a lock a reader takes on it must not keep the card
// from its users: only resource0, which a reader cannot open for writing, carries the card's lock.
TEST_F(BatchRun, AReadLockOnConfigDoesNotKeepTheCardFromItsUsers) {
  CreateCards({"878"});
  mx::test::CardLock reader(cards.Devices().at(0) / "config", true);
  ASSERT_TRUE(reader.held());
  const ProcessResult r = Run({"1"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadRegs(), (Regs{0x40, 0xB8, 0x6F}));
}

// The run mode by the arguments: the program name and the blanks behind it are cut off the
// command line built from argv, and only the first character of the rest counts.
TEST_F(BatchRun, RunModeByTheArguments) {
  CreateCards({"878"});
  StoreSettings("0", "0");
  const Regs untouched{0, 0, 0};
  const Regs muted{0, 0xBC, 0};
  const Regs switchedOn{0x40, 0xB8, 0x6F};
  struct Case {
    std::vector<std::string> args;
    Regs expected;
  };
  // clang-format off
  const Case cases[] = {
      {{}, untouched},      {{"0"}, muted},       {{"1"}, switchedOn},  {{"01"}, muted},
      {{"0", "x"}, muted},  {{"0 x"}, muted},     {{"10"}, switchedOn}, {{"1x"}, switchedOn},
      {{"-0"}, untouched},  {{"/1"}, untouched},  {{"x1"}, untouched},  {{"2"}, untouched},
      {{"\t 1"}, switchedOn}, {{"", "0"}, muted},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE("args " + shown);
    cards.SetRegs(0, 0, 0, 0);
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.out, "");
    if (c.expected == untouched) {
      // The dialog mode: nothing of the card is touched (without a display it cannot open).
      EXPECT_NE(r.exitStatus, 1) << r.err;
    } else {
      EXPECT_EQ(r.exitStatus, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(ReadRegs(), c.expected);
  }
}

TEST_F(BatchRun, AProgramPathWithBlanksAndUmlautsIsCutOffWhole) {
  CreateCards({"878"});
  const fs::path dir = tmp.path() / "Mux \xc3\x84phon 1";  // a "1" in the path must not count
  fs::create_directories(dir);
  const fs::path link = dir / "muxaphon";
  fs::create_symlink(MUXAPHON_BIN, link);
  const ProcessResult r = Run({"0"}, link.string());
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadRegs(), (Regs{0, 0xBC, 0}));
}

}  // namespace
