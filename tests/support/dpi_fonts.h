// SPDX-License-Identifier: MIT
// The dialog font at the desktop resolutions the dialog tests lay out for: DejaVu Sans at its
// pixel size for the resolution and the base units measured from it, as the Linux window layer
// takes them (the Linux display tests check that the real font gives these), and the template
// units of the controls whose places the Linux and the Wine tests compare. No window-layer
// header, so that the Windows build's tests can use it too.
#pragma once

#include <cstdlib>

namespace mx::test {

struct DpiFont {
  int dpi;
  int pixels;  // DejaVu Sans drawn this high stands for "MS Sans Serif" 8 pt
  int baseX;   // average width of the 52 letters, rounded as Windows rounds it
  int baseY;   // line height
};
inline constexpr DpiFont kDpiFonts[] = {{96, 10, 6, 13}, {120, 13, 8, 17}, {144, 15, 9, 18}, {192, 20, 12, 24}};

inline const DpiFont* FontForDpi(int dpi) {
  for (const DpiFont& font : kDpiFonts) {
    if (font.dpi == dpi) return &font;
  }
  return nullptr;
}

// Dialog units to pixels as Windows maps them (MulDiv: rounded half away from zero).
inline int UnitsToPixels(int units, int base, int divisor) {
  const int product = units * base;
  return product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor);
}
inline int PixelsX(int units, const DpiFont& font) { return UnitsToPixels(units, font.baseX, 4); }
inline int PixelsY(int units, const DpiFont& font) { return UnitsToPixels(units, font.baseY, 8); }

// A control of a template in dialog units, in template order. A combo box's window is as high as
// its edit field, not its list, and a picture takes its picture's size: only their tops and
// lefts (the combo box's width too) follow the units.
enum class Sized { ByUnits, ComboBox, Picture };
struct TemplateControl {
  int x, y, cx, cy;
  Sized sized = Sized::ByUnits;
};

// Template 102, "Muxaphon 3.5": Sound On, Exit, the banner, the update line, the two group boxes,
// the card and the source lists, Mute, the chip line.
inline constexpr int kMainCx = 215, kMainCy = 164;
inline constexpr TemplateControl kMainControls[] = {
    {17, 143, 50, 14}, {153, 143, 50, 14}, {13, 7, 189, 36, Sized::Picture},   {15, 46, 122, 8},
    {13, 78, 189, 28}, {13, 109, 190, 28}, {21, 89, 173, 90, Sized::ComboBox}, {21, 120, 173, 77, Sized::ComboBox},
    {79, 142, 49, 15}, {21, 66, 173, 10},
};
// Template 100, the About box: the name and version, the copyright, OK, the web address.
inline constexpr int kAboutCx = 235, kAboutCy = 55;
inline constexpr TemplateControl kAboutControls[] = {
    {40, 10, 119, 8}, {40, 25, 119, 8}, {178, 7, 50, 14}, {42, 39, 122, 9}};

// The main dialog as Wine draws it, which the Linux layer must match at the same resolution: the
// combo boxes' drop-down button, as wide as a vertical scroll bar (17 px at 96 dpi, growing
// with it), and how many rows below the last row of "Mute"'s text that of "Sound On" and of
// "Exit" ends. The texts are compared only where Wine's font has the Linux font's line height,
// so that both lay the buttons out alike (96 and 192 dpi).
struct WineLook {
  int dpi;
  int comboButtonWidth;
  bool textsCompared;
  int soundOnTextBelowMute, exitTextBelowMute;
};
inline constexpr WineLook kWineLooks[] = {{96, 17, true, 1, 1}, {144, 26, false, 0, 0}, {192, 34, true, 2, 1}};

inline const WineLook* WineLookForDpi(int dpi) {
  for (const WineLook& look : kWineLooks) {
    if (look.dpi == dpi) return &look;
  }
  return nullptr;
}

// The last row of a push button's text inside its rectangle (left, top, right, bottom: client
// pixels, right and bottom exclusive), -1 for none: the lowest row with a dark pixel, leaving
// out the button's frame and focus rectangle. `grey(x, y)` gives a pixel's grey level, 0..255.
template <class Grey>
int TextBottomRow(Grey grey, int left, int top, int right, int bottom) {
  constexpr int kFrame = 6;
  for (int y = bottom - kFrame; y >= top + kFrame; --y) {
    for (int x = left + kFrame; x < right - kFrame; ++x) {
      if (grey(x, y) < 100) return y;
    }
  }
  return -1;
}

// Template 102's push buttons in the order the WineLook figures name them, as indices into
// kMainControls: Mute, Sound On, Exit.
inline constexpr int kMuteIndex = 8, kSoundOnIndex = 0, kExitIndex = 1;
// Its combo boxes: the card list and the source list.
inline constexpr int kComboIndices[] = {6, 7};

// The update line of template 102 (15,46 122x8) and its chip line (21,66 173x10).
inline constexpr const TemplateControl& kUpdateLineUnits = kMainControls[3];
inline constexpr const TemplateControl& kChipLineUnits = kMainControls[9];

}  // namespace mx::test
