// SPDX-License-Identifier: MIT
// The dialog manager's keyboard interface: Tab order, Enter, Esc and the close box.
#include "headless_dialog.h"

namespace mx::test {
namespace {

using DialogKeys = HeadlessTest;

// A new dialog has its focus on IDOK, so the first Tab must land on IDCANCEL. The static texts and
// group boxes after IDCANCEL in the template are not tab stops and are skipped on the way to the
// card list. Tab from the mute button wraps to IDOK.
TEST_F(DialogKeys, TabFollowsTemplateOrderOverTabStopsAndWraps) {
  HWND dialog = CreateMain();
  const int forward[] = {IDCANCEL, kIdCard, kIdSource, kIdMute, IDOK, IDCANCEL};
  for (int id : forward) {
    Key(dialog, VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  // The forward walk ended on IDCANCEL, so the first Shift+Tab gives IDOK and the second wraps
  // backwards from the first tab stop to the last.
  const int backward[] = {IDOK, kIdMute, kIdSource};
  for (int id : backward) {
    Key(dialog, VK_TAB, /*shift=*/true);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  // A disabled control is passed over.
  EnableWindow(GetDlgItem(dialog, kIdMute), FALSE);
  // With the mute button out of the order, Tab from the source list finds no later stop and wraps
  // to IDOK.
  SetFocus(GetDlgItem(dialog, kIdSource));
  Key(dialog, VK_TAB);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDOK);
}

TEST_F(DialogKeys, EnterPressesTheFocusedPushButtonOrElseTheDefaultOne) {
  HWND dialog = CreateMain();
  struct Case {
    int focus;
    int command;
  };
  const Case cases[] = {
      {IDOK, IDOK}, {kIdCard, IDOK}, {kIdSource, IDOK}, {kIdMute, kIdMute}, {IDCANCEL, IDCANCEL},
  };
  // The IDCANCEL case sends the command that would otherwise end the dialog, and the window has to
  // outlive the whole loop.
  record_.endOnCancel = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    record_.commands.clear();
    SetFocus(GetDlgItem(dialog, c.focus));
    EXPECT_TRUE(Key(dialog, VK_RETURN));
    EXPECT_EQ(record_.commands, (std::vector<Command>{{c.command, BN_CLICKED}}));
  }
}

TEST_F(DialogKeys, DefaultLookMovesToAFocusedPushButtonAndBack) {
  HWND dialog = CreateMain();
  SetFocus(GetDlgItem(dialog, kIdMute));
  EXPECT_TRUE(backend_.LastView(GetDlgItem(dialog, kIdMute))->isDefault);
  EXPECT_FALSE(backend_.LastView(GetDlgItem(dialog, IDOK))->isDefault);
  SetFocus(GetDlgItem(dialog, kIdCard));
  EXPECT_FALSE(backend_.LastView(GetDlgItem(dialog, kIdMute))->isDefault);
  EXPECT_TRUE(backend_.LastView(GetDlgItem(dialog, IDOK))->isDefault);
}

// The focus sits on a list, so Enter can act only through the default button; a focused push
// button would be pressed in its place.
TEST_F(DialogKeys, EnterDoesNothingWhenTheDefaultButtonIsDisabled) {
  HWND dialog = CreateMain();
  SetFocus(GetDlgItem(dialog, kIdCard));
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  Key(dialog, VK_RETURN);
  EXPECT_TRUE(record_.commands.empty());
}

// Escape yields the IDCANCEL command directly, while the close box goes through WM_SYSCOMMAND
// first, so two commands are recorded but only one system command.
TEST_F(DialogKeys, EscapeAndTheCloseBoxBothCommandIdCancel) {
  record_.endOnCancel = false;
  HWND dialog = CreateMain();
  SetFocus(GetDlgItem(dialog, kIdSource));
  Key(dialog, VK_ESCAPE);
  user::WindowInput().CloseBox(dialog);
  EXPECT_EQ(record_.commands, (std::vector<Command>{{IDCANCEL, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
  // The close box is the system command SC_CLOSE, which default processing turns into IDCANCEL.
  EXPECT_EQ(record_.sysCommands, (std::vector<WPARAM>{SC_CLOSE}));
  EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(DialogKeys, SpaceClicksAFocusedPushButtonButNotAList) {
  HWND dialog = CreateMain();
  SetFocus(GetDlgItem(dialog, kIdMute));
  EXPECT_TRUE(Key(dialog, VK_SPACE));
  SetFocus(GetDlgItem(dialog, kIdCard));
  EXPECT_FALSE(Key(dialog, VK_SPACE));  // left to the list, which drops down
  EXPECT_EQ(record_.commands, (std::vector<Command>{{kIdMute, BN_CLICKED}}));
}

TEST_F(DialogKeys, MouseClicksReachTheParentAsBnClicked) {
  HWND dialog = CreateMain();
  user::WindowInput().Clicked(GetDlgItem(dialog, kIdMute));
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  user::WindowInput().Clicked(GetDlgItem(dialog, IDOK));  // disabled: nothing
  EXPECT_EQ(record_.commands, (std::vector<Command>{{kIdMute, BN_CLICKED}}));
}

}  // namespace
}  // namespace mx::test
