// SPDX-License-Identifier: MIT
// The fonts and glyphs of a dialog's texts are loaded before its window is mapped. Opening a
// font (matching, reading the face) and rendering its glyphs takes longer than drawing the
// whole dialog; done on the first expose, it left the mapped window empty for that long.
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "widgets.h"

namespace mx::fltk {
namespace {

void Measure(Fl_Font font, Fl_Fontsize size, const char* text) {
  if (text == nullptr || *text == '\0') return;
  fl_font(font, size);
  int width = 0, height = 0;
  fl_measure(text, width, height, 0);  // loads the glyphs of the text
}

}  // namespace

void LoadFontsOf(Fl_Window& window) {
  for (int i = 0; i < window.children(); ++i) {
    Fl_Widget* widget = window.child(i);
    Measure(widget->labelfont(), widget->labelsize(), widget->label());
    if (auto* menu = dynamic_cast<Fl_Menu_*>(widget); menu != nullptr && menu->menu() != nullptr) {
      for (const Fl_Menu_Item* item = menu->menu(); item->text != nullptr; item = item->next()) {
        Measure(item->labelfont(), item->labelsize(), item->text);
      }
    }
  }
}

}  // namespace mx::fltk
