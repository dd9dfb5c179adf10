// SPDX-License-Identifier: MIT
// Text as the dialogs show it: DejaVu Sans, '&' mnemonics, no FLTK symbols.
#include <FL/fl_draw.H>

#include "widgets.h"

namespace mx::fltk {
namespace {

constexpr Fl_Labeltype kWindowsLabel = FL_FREE_LABELTYPE;

void DrawLabel(const Fl_Label* label, int x, int y, int w, int h, Fl_Align align) {
  fl_font(label->font, label->size);
  fl_color(static_cast<Fl_Color>(label->color));
  fl_draw(label->value, x, y, w, h, align, label->image, 0);
}

void MeasureLabel(const Fl_Label* label, int& w, int& h) {
  fl_font(label->font, label->size);
  fl_measure(label->value, w, h, 0);
}

}  // namespace

Fl_Labeltype WindowsLabel() { return kWindowsLabel; }

void RegisterLabelType() {
  Fl::set_labeltype(kWindowsLabel, &DrawLabel, &MeasureLabel);
  Fl::set_font(FL_FREE_FONT, " DejaVu Sans");
}

Fl_Font DialogFont() { return FL_FREE_FONT; }

user::FontUnits MeasureDialogFont(int pixels) {
  // As Windows does (GdiGetCharDimensions): the height of the font's lines, and the average
  // width of the 52 letters, rounded. DejaVu Sans gives 6 x 13 at 10 px, 12 x 24 at 20 px.
  fl_font(DialogFont(), pixels);
  const int letters = static_cast<int>(fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return user::FontUnits{(letters / 26 + 1) / 2, fl_height()};
}

std::string LabelText(const std::string& utf8, bool noPrefix) {
  if (!noPrefix) return utf8;
  std::string out;
  for (char c : utf8) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

}  // namespace mx::fltk
