// SPDX-License-Identifier: MIT
// The main dialog's logic through its messages: what it preselects, what "Sound On", "Mute"
// and the lists store and switch, and how it ends.
#include <gtest/gtest.h>

#include "chip_text.h"
#include "sound_dlg_fixture.h"
#include "tools/vcard_tree.h"

namespace mx::test {
namespace {

// Register values after switching a card whose three registers were zero, as the boards
// document them for the models used here.
constexpr Regs kModel15Tuner{0x40, 0xFFE5FB, 0xE00};  // "AnubisTyphoonBT878", also for S-Video
constexpr Regs kModel2Video1{0x60, 0x0, 0xF};         // "Miro PCTV", Video1
constexpr Regs kModel1Video2{0x20, 0x29, 0x6F};       // "Hauppauge BT878", Video2
constexpr Regs kModel0Mute{0x0, 0xBC, 0x0};           // "Hauppauge BT848" muted
constexpr Regs kZero{0, 0, 0};

struct Preselection {
  const char* typ;
  const char* input;
  int card, source;  // CB_GETCURSEL of the lists
  const char* cardShown;
  const char* sourceShown;
};

TEST_F(SoundDlgTest, OpensWithTheStoredModelAndSourceSelected) {
  const Preselection cases[] = {
      {"15", "3", 15, 3, "AnubisTyphoonBT878", "S-Video"},
      {nullptr, nullptr, 0, 0, "Hauppauge BT848", "Tuner"},  // no settings file
      {"16", "2", CB_ERR, 2, "", "Video2"},
      {"-1", "4", CB_ERR, CB_ERR, "", ""},
      {"13", "-1", 13, CB_ERR, "AverMedia TV Phone 98 ", ""},
  };
  MakeCard();
  for (const Preselection& c : cases) {
    SCOPED_TRACE(c.typ != nullptr ? std::string(c.typ) + "/" + c.input : "no file");
    std::filesystem::remove(SettingsFile());
    if (c.typ != nullptr) Store(c.typ, c.input);
    CSoundDlg dlg;
    Then([&] {
      EXPECT_EQ(Selection(IDC_CARD), c.card);
      EXPECT_EQ(Selection(IDC_SOURCE), c.source);
      EXPECT_EQ(Shown(IDC_CARD), c.cardShown);
      EXPECT_EQ(Shown(IDC_SOURCE), c.sourceShown);
      EXPECT_EQ(Text(Item(IDC_CHIPTYPE)), "BT 878");
      EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDOK);  // OnInitDialog returned TRUE
      Key(VK_ESCAPE);
    });
    EXPECT_EQ(RunModal(dlg), IDCANCEL);
    ForgetRun();
  }
}

// A settings file that is there but cannot be read: the dialog opens with the defaults, as
// for no file, and says nothing different (only a batch run refuses such a file).
TEST_F(SoundDlgTest, ASettingsFileThatCannotBeReadOpensWithTheDefaults) {
  MakeCard();
  std::filesystem::remove(SettingsFile());
  std::filesystem::create_directories(SettingsFile());
  CSoundDlg dlg;
  Then([&] {
    EXPECT_EQ(Shown(IDC_CARD), "Hauppauge BT848");
    EXPECT_EQ(Shown(IDC_SOURCE), "Tuner");
    EXPECT_EQ(Text(Item(IDC_CHIPTYPE)), "BT 878");
    Key(VK_ESCAPE);
  });
  EXPECT_EQ(RunModal(dlg), IDCANCEL);
  ForgetRun();
  EXPECT_TRUE(std::filesystem::is_directory(SettingsFile()));
}

TEST_F(SoundDlgTest, InitAddsTheAboutEntryToTheSystemMenuAndSetsBothIcons) {
  MakeCard();
  CSoundDlg dlg;
  ASSERT_NE(dlg.m_hIcon, nullptr);
  Then([&] {
    HMENU menu = GetSystemMenu(Dialog(), FALSE);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 2), 0u);  // separator
    EXPECT_NE(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    char text[64] = "";
    GetMenuStringA(menu, IDM_ABOUTBOX, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text,
                 "Inf&o \xFC"
                 "ber Muxaphon...");
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(Dialog(), WM_GETICON, ICON_BIG, 0)), dlg.m_hIcon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(Dialog(), WM_GETICON, ICON_SMALL, 0)), dlg.m_hIcon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(Dialog(), WM_QUERYDRAGICON, 0, 0)), dlg.m_hIcon);
    Key(VK_ESCAPE);
  });
  EXPECT_EQ(RunModal(dlg), IDCANCEL);
  EXPECT_NE(g_pCardControl, nullptr);
  EXPECT_NE(g_pSettings, nullptr);
  EXPECT_EQ(dlg.m_strChip, "BT 878");
}

TEST_F(SoundDlgTest, SoundOnStoresBothKeysThenSwitchesEachTimeItIsPressed) {
  MakeCard();
  Store("15", "3");
  SetRegs(kZero);
  CSoundDlg dlg;
  std::optional<std::string> first;
  Regs afterFirst{}, afterSecond{};
  bool openAfterFirst = false;
  Then([&] {
    // Into a new file: "Typ" is written first, so its section comes first.
    std::filesystem::remove(SettingsFile());
    Key(VK_RETURN);  // the focus is on "Sound On"
    first = Settings();
    afterFirst = ReadRegs();
    openAfterFirst = IsWindow(Dialog()) && Dialog() != nullptr;
  });
  Then([&] {
    std::filesystem::remove(SettingsFile());
    SetRegs(kZero);
    Click(IDOK);  // unchanged values: stored and switched again
    afterSecond = ReadRegs();
  });
  Then([] { Key(VK_ESCAPE); });
  EXPECT_EQ(RunModal(dlg), IDCANCEL);
  ASSERT_TRUE(first.has_value());
  EXPECT_LT(first->find("[Karte]"), first->find("[Quelle]")) << *first;
  EXPECT_NE(first->find("Typ=15"), std::string::npos) << *first;
  EXPECT_NE(first->find("Input=3"), std::string::npos) << *first;
  EXPECT_EQ(afterFirst, kModel15Tuner);
  EXPECT_TRUE(openAfterFirst);
  EXPECT_EQ(Settings(), first);
  EXPECT_EQ(afterSecond, kModel15Tuner);
}

TEST_F(SoundDlgTest, SoundOnUsesTheModelAndSourceChosenInTheLists) {
  MakeCard();
  Store("15", "3");
  SetRegs(kZero);
  CSoundDlg dlg;
  Then([&] {
    Pick(IDC_CARD, 2);
    Pick(IDC_SOURCE, 1);
    Click(IDOK);
  });
  Then([] { Key(VK_ESCAPE); });
  EXPECT_EQ(RunModal(dlg), IDCANCEL);
  EXPECT_EQ(ReadRegs(), kModel2Video1);
  EXPECT_EQ(StoredValues(), std::make_pair(2, 1));
}

TEST_F(SoundDlgTest, StoredIndexOutsideTheListsIsStoredAgainUntilAnEntryIsPicked) {
  MakeCard();
  for (const char* typ : {"16", "-1"}) {
    SCOPED_TRACE(typ);
    Store(typ, "2");
    SetRegs(kZero);
    CSoundDlg dlg;
    int storedAfterFirst = 0;
    Regs regsAfterFirst{};
    Then([&] {
      Click(IDOK);
      storedAfterFirst = CIniSettings().ReadCard();
      regsAfterFirst = ReadRegs();  // no row of the table: nothing switched
      EXPECT_EQ(g_pCardControl->m_nCard, std::stoi(typ));
      Pick(IDC_CARD, 1);  // now the picked model is used
      Key(VK_RETURN);
    });
    Then([] { Key(VK_ESCAPE); });
    EXPECT_EQ(RunModal(dlg), IDCANCEL);
    EXPECT_EQ(storedAfterFirst, std::stoi(typ));
    EXPECT_EQ(regsAfterFirst, kZero);
    EXPECT_EQ(CIniSettings().ReadCard(), 1);
    EXPECT_EQ(CIniSettings().ReadInput(), 2);
    EXPECT_EQ(ReadRegs(), kModel1Video2);
    ForgetRun();
  }
}

TEST_F(SoundDlgTest, ListChangesAndMuteWriteNoSettingsAndMuteUsesTheNewModel) {
  MakeCard();
  Store("15", "3");
  const std::optional<std::string> stored = Settings();
  SetRegs(kZero);
  CSoundDlg dlg;
  Regs afterPick{};
  std::optional<std::string> settingsAfterPick;
  int sourceAfterCardPick = 0;
  Then([&] {
    Pick(IDC_CARD, 0);
    afterPick = ReadRegs();
    settingsAfterPick = Settings();
    sourceAfterCardPick = dlg.m_nInput;  // a change in one list leaves the other's index
    Click(IDC_MUTE);
  });
  Then([] { Key(VK_ESCAPE); });
  EXPECT_EQ(RunModal(dlg), IDCANCEL);
  EXPECT_EQ(afterPick, kZero);
  EXPECT_EQ(settingsAfterPick, stored);
  EXPECT_EQ(sourceAfterCardPick, 3);
  EXPECT_EQ(ReadRegs(), kModel0Mute);  // the newly chosen model's mute pattern
  EXPECT_EQ(Settings(), stored);       // the file keeps the old model
  EXPECT_FALSE(g_pCardControl->m_bSoundOn);
}

TEST_F(SoundDlgTest, EscExitAndCloseEndTheDialogWithoutWritingOrSwitching) {
  const struct {
    const char* name;
    std::function<void()> end;
  } ways[] = {
      {"Esc", [] { Key(VK_ESCAPE); }},
      {"Exit", [] { Click(IDCANCEL); }},
      {"Close", [] { user::WindowInput().CloseBox(Dialog()); }},
  };
  MakeCard();
  const Regs preset{0x12345678, 0x9ABCDEF0, 0x0F0F0F0F};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    std::filesystem::remove(SettingsFile());
    SetRegs(preset);
    CSoundDlg dlg;
    Then([&] {
      Pick(IDC_SOURCE, 2);  // a choice not confirmed with "Sound On"
      way.end();
    });
    EXPECT_EQ(RunModal(dlg), IDCANCEL);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    EXPECT_EQ(ReadRegs(), preset);
    ForgetRun();
  }
}

TEST_F(SoundDlgTest, ChipLineNamesTheChipTheControllerFound) {
  const struct {
    unsigned chip;
    const char* shown;
  } cases[] = {{848, "BT 848"}, {849, "BT 849"}, {878, "BT 878"}, {879, "BT 879"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    std::filesystem::remove_all(sysroot_);
    MakeCard(c.chip);
    EXPECT_EQ(ShownChipLine(), c.shown);
    ForgetRun();
  }
}

// A Bt878 whose memory decoding is off (as firmware may leave an unused card) is refused by the
// driver service: the dialog says "Failed", not "BT 878" over registers that reach nothing.
TEST_F(SoundDlgTest, ACardWhoseMemoryDecodingIsOffShowsFailed) {
  mx::vcard::VirtualCard card = mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), 0);
  card.decoding = false;
  std::string why;
  ASSERT_TRUE(mx::vcard::CreateTree(sysroot_.string(), {card}, false, why)) << why;
  EXPECT_EQ(ShownChipLine(), "Failed");
}

TEST(ChipTypeText, EveryValueOutsideOneToFourIsFailed) {
  const struct {
    int chipType;
    const char* text;
  } cases[] = {{CHIP_NONE, "Failed"},  {CHIP_BT848, "BT 848"}, {CHIP_BT849, "BT 849"}, {CHIP_BT878, "BT 878"},
               {CHIP_BT879, "BT 879"}, {5, "Failed"},          {-1, "Failed"},         {0x7FFFFFFF, "Failed"}};
  for (const auto& c : cases) EXPECT_STREQ(ChipTypeText(c.chipType), c.text) << c.chipType;
}

TEST_F(SoundDlgTest, WithoutACardTheChipLineIsFailedAndTheButtonsStillWork) {
  MakeCard(0);
  Store("15", "3");
  CSoundDlg dlg;
  std::string chip;
  std::optional<std::string> afterSoundOn;
  bool soundOnAfterSoundOn = false;
  Then([&] {
    chip = Text(Item(IDC_CHIPTYPE));
    EXPECT_TRUE(IsWindowEnabled(Item(IDOK)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_MUTE)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDCANCEL)));
    std::filesystem::remove(SettingsFile());
    Click(IDOK);
    afterSoundOn = Settings();
    soundOnAfterSoundOn = g_pCardControl->m_bSoundOn;
    Pick(IDC_CARD, 4);
    Click(IDC_MUTE);
  });
  Then([] { Key(VK_ESCAPE); });
  EXPECT_EQ(RunModal(dlg), IDCANCEL);
  EXPECT_EQ(chip, "Failed");
  EXPECT_EQ(g_pCardControl->m_nChipType, CHIP_NONE);
  ASSERT_TRUE(afterSoundOn.has_value());
  EXPECT_EQ(StoredValues(), std::make_pair(15, 3));
  EXPECT_TRUE(soundOnAfterSoundOn);
  EXPECT_FALSE(g_pCardControl->m_bSoundOn);  // "Mute" reached the controller
  EXPECT_EQ(g_pCardControl->m_nCard, 4);
}

}  // namespace
}  // namespace mx::test
