// SPDX-License-Identifier: MIT
// The system menu: its standard entries, what the program appends, and its popup.
#include "headless_dialog.h"

namespace mx::test {
namespace {

using SystemMenu = HeadlessTest;

// The defaulted comparison lets a test check a whole menu, order included, with one EXPECT_EQ on
// vectors.
struct Entry {
  UINT id;
  std::string text;
  bool operator==(const Entry&) const = default;
};

// Reads entries by position, since separators all report id 0 and could not be told apart by id.
std::vector<Entry> Entries(HMENU menu) {
  std::vector<Entry> entries;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // Starts out empty for each entry, so a separator, which has no text, yields "" and not
    // leftovers.
    char text[64] = "";
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    entries.push_back({GetMenuItemID(menu, i), text});
  }
  return entries;
}

// Split because the e after \xDF would otherwise be read as a further hex digit of the escape.
const std::string kClose =
    "&Schlie\xDF"
    "en";

TEST_F(SystemMenu, HoldsMinimiseAndCloseAndWhatTheProgramAppends) {
  HWND dialog = CreateMain();
  HMENU menu = GetSystemMenu(dialog, FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetSystemMenu(dialog, FALSE), menu);  // the same menu every time
  EXPECT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
  EXPECT_TRUE(AppendMenuA(menu, MF_STRING, 0x0010,
                          "Inf&o \xFC"
                          "ber Muxaphon..."));
  // A string entry without text is refused and leaves the menu as it was: the list below has the
  // three standard entries and the two appended ones, and no 0x0020.
  EXPECT_FALSE(AppendMenuA(menu, MF_STRING, 0x0020, nullptr));
  EXPECT_EQ(Entries(menu), (std::vector<Entry>{{SC_MINIMIZE, "Mi&nimieren"},
                                               {0, ""},
                                               {SC_CLOSE, kClose},
                                               {0, ""},
                                               {0x0010,
                                                "Inf&o \xFC"
                                                "ber Muxaphon..."}}));
  // Reverting restores the standard entries and answers null.
  EXPECT_EQ(GetSystemMenu(dialog, TRUE), nullptr);
  // The handle fetched before the revert still works and now counts three entries instead of five.
  EXPECT_EQ(GetMenuItemCount(menu), 3);
}

TEST_F(SystemMenu, WithoutMinimiseBoxOnlyCloseAndWithoutSysMenuNone) {
  HWND about = Create(AboutTemplate());
  EXPECT_EQ(Entries(GetSystemMenu(about, FALSE)), (std::vector<Entry>{{SC_CLOSE, kClose}}));
  // Changes a copy of the template, with only the system menu style removed, so the missing menu
  // can have no other cause.
  auto t = AboutTemplate();
  t.style &= ~WS_SYSMENU;
  EXPECT_EQ(GetSystemMenu(Create(t), FALSE), nullptr);
}

TEST_F(SystemMenu, PopupOpensFromKeysAndRightButtonAndSendsTheChoice) {
  HWND dialog = CreateMain();
  // The system uses the low four bits of a WM_SYSCOMMAND value itself, so an id of the program's
  // own has to leave them clear, as 0x0010 does.
  AppendMenuA(GetSystemMenu(dialog, FALSE), MF_STRING, 0x0010,
              "Inf&o \xFC"
              "ber Muxaphon...");
  // The answer stays in force until it is replaced, so this one call serves all four popups below.
  backend_.AnswerPopupsWith(0x0010);
  EXPECT_TRUE(Key(dialog, VK_APPS));
  EXPECT_TRUE(Key(dialog, VK_F10, /*shift=*/true));
  EXPECT_FALSE(Key(dialog, VK_F10));                                  // F10 alone is not the menu key
  EXPECT_TRUE(Key(dialog, VK_SPACE, /*shift=*/false, /*alt=*/true));  // Windows' own key for it
  user::WindowInput().ContextMenu(dialog, 40, 50);
  // Three key presses and the right button make four; F10 alone adds neither a popup nor a
  // command.
  EXPECT_EQ(backend_.PopupCount(), 4);
  EXPECT_EQ(record_.sysCommands, (std::vector<WPARAM>{0x0010, 0x0010, 0x0010, 0x0010}));
  ASSERT_EQ(backend_.LastPopup().size(), 4u);
  EXPECT_TRUE(backend_.LastPopup()[1].separator);
  EXPECT_EQ(backend_.LastPopup()[3].text,
            "Inf&o \xC3\xBC"
            "ber Muxaphon...");  // UTF-8 on the screen

  backend_.AnswerPopupsWith(0);  // dismissed
  Key(dialog, VK_APPS);
  // Still the four from before: a dismissed popup sends no command.
  EXPECT_EQ(record_.sysCommands.size(), 4u);
}

TEST_F(SystemMenu, StandardCommandsMinimiseAndClose) {
  record_.endOnCancel = false;
  HWND dialog = CreateMain();
  backend_.AnswerPopupsWith(SC_MINIMIZE);
  Key(dialog, VK_APPS);
  EXPECT_TRUE(IsIconic(dialog));
  SendMessageA(dialog, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(dialog));
  backend_.AnswerPopupsWith(SC_CLOSE);
  Key(dialog, VK_APPS);
  // Closing reaches the program as a click on Cancel, and as the only command, so minimising and
  // restoring sent none.
  EXPECT_EQ(record_.commands, (std::vector<Command>{{IDCANCEL, BN_CLICKED}}));
}

}  // namespace
}  // namespace mx::test
