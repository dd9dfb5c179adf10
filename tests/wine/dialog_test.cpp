// SPDX-License-Identifier: MIT
// The dialog of muxaphon.exe under Wine on the run's X server, driven from the keyboard by
// xdotool as a user drives it: the chip line names the card's chip, Enter stores the choice in
// Wine's Windows directory and switches the card, the About box opens from the system menu, and
// Escape ends the program with status 0. The controls are no X windows under Wine; the probe
// reads them through the Windows dialog manager. Screenshots land in artefacts/ of the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "resource.h"
#include "wine_run.h"

namespace mx::test {
namespace {

using WineDialog = WineRun;

const char* const kMainTitle = "Muxaphon 3.5";
const char* const kMainPattern = "^Muxaphon 3.5$";
const char* const kAboutPattern = "^Info .+ber Muxaphon$";

// The settings file as Windows' profile service writes it for a model and a source.
std::string Written(int typ, int input) {
  return "[Karte]\r\nTyp=" + std::to_string(typ) + "\r\n[Quelle]\r\nInput=" + std::to_string(input) + "\r\n";
}

TEST_F(WineDialog, ShowsTheChipStoresAndSwitchesOnEnterOpensTheAboutBoxAndEndsOnEscape) {
  CreateCards({"878"});
  cards.SetRegs(0, 0, 0, 0);
  auto program = StartExe();
  ASSERT_TRUE(program->started());
  const std::string main = FindWindowOf(kMainPattern, program->Pid());
  ASSERT_FALSE(main.empty()) << program->Stderr();

  // The chip line names the card's chip, in dark text inside its frame.
  const auto chip = Probe(kMainTitle, IDC_CHIPTYPE);
  ASSERT_TRUE(chip.has_value());
  EXPECT_EQ(chip->text, "BT 878");
  Screenshot(main, "wine_main_dialog.png");
  EXPECT_LT(Darkest("wine_main_dialog.png", chip->x + 2, chip->y + 2, chip->width - 4, chip->height - 4), 80);

  // Enter stores the model and source chosen and switches the card to them.
  const auto storedAndSwitched = [&](int typ, int input, const Regs& regs) {
    SCOPED_TRACE("Typ=" + std::to_string(typ) + ", Input=" + std::to_string(input));
    EXPECT_TRUE(WaitUntil([&] { return Settings() == Written(typ, input); }, kWinePatience))
        << Settings().value_or("(no file)");
    EXPECT_TRUE(WaitUntil([&] { return ReadRegs() == regs; }, kWinePatience)) << ::testing::PrintToString(ReadRegs());
  };

  // No settings yet: "Hauppauge BT848" and "Tuner" are selected, and Enter is "Sound On".
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);
  Keys({"Return"});
  storedAndSwitched(0, 0, Regs{0x40, 0xB8, 0x6F});

  // To the card list, two models down ("Miro PCTV"); to the source list, "Video1"; Enter.
  cards.SetRegs(0, 0, 0, 0);
  Keys({"Tab", "Tab", "Down", "Down", "Tab", "Down", "Return"});
  storedAndSwitched(2, 1, Regs{0x60, 0x0, 0xF});
  const auto stored = Settings();

  // The system menu (Alt+Space) and its entry "Inf&o über Muxaphon...".
  Keys({"alt+space"});
  Keys({"o"});
  const std::string about = FindWindowOf(kAboutPattern, program->Pid());
  ASSERT_FALSE(about.empty()) << program->Stderr();
  Screenshot(about, "wine_about_box.png");
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", about}).status, 0);
  Keys({"Return"});  // OK
  EXPECT_TRUE(WaitUntil([] { return WindowGone(kAboutPattern); }, kWinePatience));
  EXPECT_TRUE(program->Running());

  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);
  Keys({"Escape"});
  EXPECT_EQ(program->Wait(kWinePatience), 0) << program->Stderr();
  EXPECT_EQ(program->Stderr(), "");
  EXPECT_EQ(Settings(), stored);
  EXPECT_EQ(ReadRegs(), (Regs{0x60, 0x0, 0xF}));
}

// What the dialog shows as it opens: the chip of the card it found, and the stored choice.
TEST_F(WineDialog, OpensWithTheChipFoundAndTheStoredChoice) {
  struct Case {
    std::vector<std::string> chips;  // empty: a tree without any device
    const char* chipLine;
  };
  const Case cases[] = {{{"848"}, "BT 848"}, {{"879"}, "BT 879"}, {{"848", "878"}, "BT 878"}, {{}, "Failed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chipLine);
    std::filesystem::remove_all(sysroot);
    if (c.chips.empty()) {
      std::filesystem::create_directories(sysroot / "sys/bus/pci/devices");
    } else {
      CreateCards(c.chips);
    }
    StoreSettings("5", "2", "\n");
    auto program = StartExe();
    ASSERT_TRUE(program->started());
    const std::string main = FindWindowOf(kMainPattern, program->Pid());
    ASSERT_FALSE(main.empty()) << program->Stderr();

    const auto chip = Probe(kMainTitle, IDC_CHIPTYPE);
    const auto card = Probe(kMainTitle, IDC_CARD);
    const auto source = Probe(kMainTitle, IDC_SOURCE);
    ASSERT_TRUE(chip && card && source);
    EXPECT_EQ(chip->text, c.chipLine);
    EXPECT_EQ(card->selection, 5);
    EXPECT_EQ(card->text, "Aims VideoHighway");
    EXPECT_EQ(source->selection, 2);
    EXPECT_EQ(source->text, "Video2");

    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);
    Keys({"Escape"});
    EXPECT_EQ(program->Wait(kWinePatience), 0) << program->Stderr();
    EXPECT_EQ(Settings(), "[Karte]\nTyp=5\n[Quelle]\nInput=2\n") << "opening and leaving stored nothing";
  }
}

}  // namespace
}  // namespace mx::test
