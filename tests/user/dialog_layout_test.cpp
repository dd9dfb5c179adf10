// SPDX-License-Identifier: MIT
// Dialogs built from templates: dialog units to pixels, control kinds, placement, first focus.
#include <cstring>

#include "headless_dialog.h"

namespace mx::test {
namespace {

using DialogLayout = HeadlessTest;

std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND h = GetWindow(dialog, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
  return children;
}

RECT InClientArea(HWND control) {
  RECT screen, dialog;
  GetWindowRect(control, &screen);
  GetWindowRect(GetParent(control), &dialog);
  return RECT{screen.left - dialog.left, screen.top - dialog.top, screen.right - dialog.left, screen.bottom - dialog.top};
}

TEST_F(DialogLayout, MapsTemplate102WithBaseUnitsSixByThirteen) {
  HWND dialog = CreateMain();
  ASSERT_NE(dialog, nullptr);
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 323);   // 215 * 6 / 4, rounded
  EXPECT_EQ(client.bottom, 267);  // 164 * 13 / 8, rounded

  struct Case {
    int id;
    user::ControlKind kind;
    RECT rect;  // pixels in the client area
  };
  const Case cases[] = {
      {IDOK, user::ControlKind::PushButton, {26, 232, 101, 255}},       // 17,143 50x14
      {IDCANCEL, user::ControlKind::PushButton, {230, 232, 305, 255}},  // 153,143 50x14
      {-1, user::ControlKind::Static, {20, 11, 303, 70}},               // banner: takes the bitmap's 283x59
      {-1, user::ControlKind::Static, {23, 75, 206, 88}},               // update line 15,46 122x8
      {-1, user::ControlKind::GroupBox, {20, 127, 304, 173}},           // "Karte" 13,78 189x28
      {-1, user::ControlKind::GroupBox, {20, 177, 305, 223}},           // "Quelle" 13,109 190x28
      {kIdCard, user::ControlKind::ComboBox, {32, 145, 292, 166}},      // closed: 13 px text + frame
      {kIdSource, user::ControlKind::ComboBox, {32, 195, 292, 216}},
      {kIdMute, user::ControlKind::PushButton, {119, 231, 193, 255}},   // 79,142 49x15
      {kIdChipType, user::ControlKind::Static, {32, 107, 292, 123}},    // 21,66 173x10
  };
  const std::vector<HWND> children = Children(dialog);
  ASSERT_EQ(children.size(), std::size(cases));
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    EXPECT_EQ(GetDlgCtrlID(children[i]), c.id);
    const user::ControlView* view = backend_.LastView(children[i]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->kind, c.kind);
    const RECT r = InClientArea(children[i]);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
  EXPECT_EQ(backend_.LastView(GetDlgItem(dialog, kIdCard))->droppedHeight, 146);  // 90 units with the list
}

TEST_F(DialogLayout, ShowsTextsStylesAndDefaultButtonAsTheTemplateSays) {
  HWND dialog = CreateMain();
  const user::DialogView* shown = backend_.DialogShown(dialog);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->title, "Muxaphon 3.5");
  EXPECT_TRUE(shown->minimizeBox);
  EXPECT_EQ(shown->fontPixels, 10);

  const user::ControlView* chip = backend_.LastView(GetDlgItem(dialog, kIdChipType));
  EXPECT_EQ(chip->align, user::TextAlign::Center);
  EXPECT_TRUE(chip->sunken);
  EXPECT_TRUE(backend_.LastView(GetDlgItem(dialog, IDOK))->isDefault);
  EXPECT_FALSE(backend_.LastView(GetDlgItem(dialog, IDCANCEL))->isDefault);
  EXPECT_EQ(backend_.LastView(GetDlgItem(dialog, kIdMute))->text, "Mute");
}

TEST_F(DialogLayout, CentresOnTheScreenWithoutOwnerAndOverTheOwnerWithOne) {
  HWND main = CreateMain();
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_EQ(r.left, (1024 - 323) / 2);
  EXPECT_EQ(r.top, (768 - 267) / 2);

  HWND about = Create(AboutTemplate(), main);
  RECT a;
  GetWindowRect(about, &a);
  EXPECT_EQ(a.right - a.left, 353);  // 235 * 6 / 4, rounded
  EXPECT_EQ(a.bottom - a.top, 89);   // 55 * 13 / 8, rounded
  EXPECT_EQ(a.left, r.left + (323 - 353) / 2);
  EXPECT_EQ(a.top, r.top + (267 - 89) / 2);
}

TEST_F(DialogLayout, FocusGoesToTheFirstTabStopOnlyWhenInitReturnsTrue) {
  HWND withFocus = CreateMain();
  EXPECT_EQ(GetFocus(), GetDlgItem(withFocus, IDOK));
  DestroyWindow(withFocus);

  record_.initResult = FALSE;
  HWND without = CreateMain();
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(without);
}

TEST_F(DialogLayout, PlainTemplateIdsAreSixteenBitAndTextsStayInTheAnsiCodePage) {
  HWND about = Create(AboutTemplate());
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(GetDlgCtrlID(GetWindow(about, GW_CHILD)), -1);  // 0xFFFF in a plain template
  char title[64];
  GetWindowTextA(about, title, sizeof title);
  EXPECT_STREQ(title, "Info \xFC" "ber Muxaphon");                        // one byte 0xFC in the program
  EXPECT_EQ(backend_.DialogShown(about)->title, "Info \xC3\xBC" "ber Muxaphon");  // UTF-8 on the screen
  EXPECT_TRUE(backend_.LastView(GetWindow(about, GW_CHILD))->noPrefix);
}

TEST_F(DialogLayout, WindowTextRoundTripsAndReachesTheScreen) {
  HWND dialog = CreateMain();
  HWND chip = GetDlgItem(dialog, kIdChipType);
  EXPECT_TRUE(SetWindowTextA(chip, "BT 878"));
  char text[16];
  EXPECT_EQ(GetWindowTextA(chip, text, sizeof text), 6);
  EXPECT_STREQ(text, "BT 878");
  EXPECT_EQ(GetWindowTextA(chip, text, 4), 3);  // cut to the buffer, terminated
  EXPECT_STREQ(text, "BT ");
  EXPECT_EQ(backend_.LastView(chip)->text, "BT 878");
}

}  // namespace
}  // namespace mx::test
