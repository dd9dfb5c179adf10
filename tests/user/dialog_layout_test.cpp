// SPDX-License-Identifier: MIT
// Dialogs built from templates: dialog units to pixels, control kinds, placement, first focus.
#include <algorithm>
#include <cstring>
#include <utility>

#include "headless_dialog.h"

namespace mx::test {
namespace {

using DialogLayout = HeadlessTest;

// Walks the sibling chain from the first child and keeps its order, which the tests rely on: they
// match controls by position because several of them share the id -1. A dialog without controls
// gives an empty vector.
std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND h = GetWindow(dialog, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
  return children;
}

// Subtracts the corner of the parent's window rectangle, not of its client area. The result counts
// as client coordinates only while the two start at the same point, as they do here, where a
// dialog's window is exactly as large as its client area.
RECT InClientArea(HWND control) {
  RECT screen, dialog;
  GetWindowRect(control, &screen);
  GetWindowRect(GetParent(control), &dialog);
  return RECT{screen.left - dialog.left, screen.top - dialog.top, screen.right - dialog.left,
              screen.bottom - dialog.top};
}

// Horizontal units are scaled by 6/4 and vertical ones by 13/8, with halves rounded up: 215 units
// give 322.5, so 323, and 164 give 266.5, so 267.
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
  // Rows stand in the order of the child windows. Position and size are rounded separately and
  // then added: "Karte" starts at 13 * 6 / 4 = 19.5, so 20, and is 189 * 6 / 4 = 283.5, so 284
  // wide, which ends it at 304. Scaling its right edge of 202 units directly would give 303.
  const Case cases[] = {
      {IDOK, user::ControlKind::PushButton, {26, 232, 101, 255}},       // 17,143 50x14
      {IDCANCEL, user::ControlKind::PushButton, {230, 232, 305, 255}},  // 153,143 50x14
      {-1, user::ControlKind::Static, {20, 11, 303, 70}},               // banner: takes the bitmap's 283x59
      {-1, user::ControlKind::Static, {23, 75, 206, 88}},               // update line 15,46 122x8
      {-1, user::ControlKind::GroupBox, {20, 127, 304, 173}},           // "Karte" 13,78 189x28
      {-1, user::ControlKind::GroupBox, {20, 177, 305, 223}},           // "Quelle" 13,109 190x28
      {kIdCard, user::ControlKind::ComboBox, {32, 145, 292, 166}},      // closed: 13 px text + frame
      {kIdSource, user::ControlKind::ComboBox, {32, 195, 292, 216}},
      {kIdMute, user::ControlKind::PushButton, {119, 231, 193, 255}},  // 79,142 49x15
      {kIdChipType, user::ControlKind::Static, {32, 107, 292, 123}},   // 21,66 173x10
  };
  const std::vector<HWND> children = Children(dialog);
  // Must stop the test on a mismatch, since the loop below uses the child's index to read the
  // table.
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
  // The template's height applies to the opened list, 90 * 13 / 8 = 146.25, so 146, while the
  // closed box above is only 21 px high.
  EXPECT_EQ(backend_.LastView(GetDlgItem(dialog, kIdCard))->droppedHeight, 146);  // 90 units with the list
}

// At the desktop's resolution the font grows (10 px at 96 dpi, 20 at 192), the base units are
// the font's (this window system's font grows from 6 x 13 at 10 px), and pictures and icons grow
// with the resolution.
TEST_F(DialogLayout, FollowsTheDesktopsResolution) {
  // Two scales are at work in each row. Dialog sizes follow the font's base units: at 120 dpi the
  // width is 215 * 8 / 4 = 430 and the height 164 * 17 / 8 = 348.5, so 349. The picture follows
  // the resolution itself: 283 * 120 / 96 = 353.75, so 354. The closed combo box mixes both, a
  // text line of 17 px plus a frame of 8 px grown to 10, which makes 27.
  const struct {
    int dpi;
    int fontPixels;
    LONG width, height;              // client area of template 102
    LONG bannerWidth, bannerHeight;  // the 283 x 59 picture
    LONG comboHeight;                // closed: a line of text and the frame
    int comboButton;                 // its drop-down button: SM_CXVSCROLL, 17 px at 96 dpi
    int icon, smallIcon;             // SM_CXICON, SM_CXSMICON
    LONG aboutWidth, aboutHeight;    // template 100
  } cases[] = {
      {96, 10, 323, 267, 283, 59, 21, 17, 32, 16, 353, 89},     // base units 6 x 13
      {120, 13, 430, 349, 354, 74, 27, 21, 40, 20, 470, 117},   // 8 x 17
      {144, 15, 484, 410, 425, 89, 32, 26, 48, 24, 529, 138},   // 9 x 20
      {192, 20, 645, 533, 566, 118, 42, 34, 64, 32, 705, 179},  // 12 x 26
  };
  // Decoded once at its own size of 283 x 59, as the reference for the enlarged pixels checked at
  // 192 dpi.
  const auto banner = user::DecodeDib(
      *user::FindResourceData(user::ResourceId::Number(user::kRtBitmap), user::ResourceId::Number(129)));
  ASSERT_TRUE(banner.has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    // Has to come before the dialogs are created, so that their font, layout and pictures are made
    // for this round's resolution.
    backend_.SetDpi(c.dpi);
    HWND dialog = CreateMain();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(backend_.DialogShown(dialog)->fontPixels, c.fontPixels);
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, c.width);
    EXPECT_EQ(client.bottom, c.height);

    const std::vector<HWND> children = Children(dialog);
    ASSERT_EQ(children.size(), 10u);
    // The banner is reached by its place, third in the template, because its id -1 is shared with
    // other controls.
    const RECT bannerRect = InClientArea(children[2]);
    EXPECT_EQ(bannerRect.right - bannerRect.left, c.bannerWidth);
    EXPECT_EQ(bannerRect.bottom - bannerRect.top, c.bannerHeight);
    const auto& picture = backend_.LastView(children[2])->image;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, c.bannerWidth);
    // Only here is the factor a whole number, so every source pixel has an exact block to compare
    // with; 120 and 144 dpi scale by 1.25 and 1.5.
    if (c.dpi == 192) {
      // Twice as large, each pixel a 2 x 2 block of its own colour.
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{140, 30}, std::pair{282, 58}}) {
        // Corners 0 to 3 visit the block row by row: corner / 2 is the row in it and corner % 2
        // the column.
        for (int corner = 0; corner < 4; ++corner) {
          // A row of the doubled picture has 566 pixels of 4 bytes. For source pixel 282,58 and
          // corner 3 this is row 117, column 565, the very last pixel of the 566 x 118 picture.
          const auto out =
              ((static_cast<size_t>(2 * y + corner / 2) * 566) + static_cast<size_t>(2 * x + corner % 2)) * 4;
          const auto in = (static_cast<size_t>(y) * 283 + static_cast<size_t>(x)) * 4;
          EXPECT_TRUE(std::equal(banner->rgba.begin() + static_cast<long>(in),
                                 banner->rgba.begin() + static_cast<long>(in) + 4,
                                 picture->rgba.begin() + static_cast<long>(out)))
              << x << "," << y;
        }
      }
    }
    const RECT card = InClientArea(GetDlgItem(dialog, kIdCard));
    EXPECT_EQ(card.bottom - card.top, c.comboHeight);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), c.comboButton);
    EXPECT_EQ(backend_.LastView(GetDlgItem(dialog, kIdCard))->buttonWidth, c.comboButton);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), c.icon);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), c.smallIcon);

    // The application icon (32 and 16 px images) is drawn at the icon size of the resolution.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    // The backend's list carries on through the rounds, so the check is for one more entry than
    // before, not for a fixed count.
    const size_t drawn = backend_.DrawnIcons().size();
    EXPECT_TRUE(DrawIcon(dc, 0, 0, LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(128))));
    EndPaint(dialog, &ps);
    ASSERT_EQ(backend_.DrawnIcons().size(), drawn + 1);
    EXPECT_EQ(backend_.DrawnIcons().back().width, c.icon);
    EXPECT_EQ(backend_.DrawnIcons().back().height, c.icon);

    HWND about = Create(AboutTemplate(), dialog);
    GetClientRect(about, &client);
    EXPECT_EQ(client.right, c.aboutWidth);
    EXPECT_EQ(client.bottom, c.aboutHeight);
    // The About box is owned by the main dialog and goes first; both must be gone before the next
    // round changes the resolution.
    DestroyWindow(about);
    DestroyWindow(dialog);
  }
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

// Integer division drops the half pixel: without an owner the left edge is 701 / 2 = 350 and the
// top 501 / 2 = 250.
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
  // The About box is wider than its owner, so the offset is negative, -30 / 2 = -15, and the box
  // sticks out on both sides instead of being held inside the owner.
  EXPECT_EQ(a.left, r.left + (323 - 353) / 2);
  EXPECT_EQ(a.top, r.top + (267 - 89) / 2);
}

TEST_F(DialogLayout, FocusGoesToTheFirstTabStopOnlyWhenInitReturnsTrue) {
  HWND withFocus = CreateMain();
  EXPECT_EQ(GetFocus(), GetDlgItem(withFocus, IDOK));
  // Destroyed before the second half, so that no focus is left over to blur the null expected
  // there.
  DestroyWindow(withFocus);

  // Set before creation, because the dialog procedure answers WM_INITDIALOG while the dialog is
  // being created.
  record_.initResult = FALSE;
  HWND without = CreateMain();
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(without);
}

TEST_F(DialogLayout, PlainTemplateIdsAreSixteenBitAndTextsStayInTheAnsiCodePage) {
  HWND about = Create(AboutTemplate());
  ASSERT_NE(about, nullptr);
  // The 16-bit id is widened with its sign, so 0xFFFF compares equal to the int -1.
  EXPECT_EQ(GetDlgCtrlID(GetWindow(about, GW_CHILD)), -1);  // 0xFFFF in a plain template
  char title[64];
  GetWindowTextA(about, title, sizeof title);
  // The literal is split after \xFC because a hex escape takes in every hex digit that follows,
  // and the b and e of the next word are such digits.
  EXPECT_STREQ(title,
               "Info \xFC"
               "ber Muxaphon");  // one byte 0xFC in the program
  EXPECT_EQ(backend_.DialogShown(about)->title,
            "Info \xC3\xBC"
            "ber Muxaphon");  // UTF-8 on the screen
  EXPECT_TRUE(backend_.LastView(GetWindow(about, GW_CHILD))->noPrefix);
}

TEST_F(DialogLayout, WindowTextRoundTripsAndReachesTheScreen) {
  HWND dialog = CreateMain();
  HWND chip = GetDlgItem(dialog, kIdChipType);
  EXPECT_TRUE(SetWindowTextA(chip, "BT 878"));
  char text[16];
  EXPECT_EQ(GetWindowTextA(chip, text, sizeof text), 6);
  EXPECT_STREQ(text, "BT 878");
  // The size counts the terminating zero, so a buffer of 4 holds three characters, and the
  // returned length leaves the zero out.
  EXPECT_EQ(GetWindowTextA(chip, text, 4), 3);  // cut to the buffer, terminated
  EXPECT_STREQ(text, "BT ");
  // The short read above cut only the caller's copy; the control still shows the whole text.
  EXPECT_EQ(backend_.LastView(chip)->text, "BT 878");
}

}  // namespace
}  // namespace mx::test
