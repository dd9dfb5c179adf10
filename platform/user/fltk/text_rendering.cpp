// Text on visuals with a colour map (8 bits and fewer). There the server's Render extension
// converts the window's pixels through a table of the colours it allocated itself when it
// started; the colours FLTK allocates later read as black, so every label came out as a black
// box. On such a visual Xft draws through the core protocol instead, in the label's own colour
// cell.
#include <X11/Xft/Xft.h>
#include <FL/x.H>

#include "widgets.h"

namespace mx::fltk {

void DrawTextForTheVisual() {
  if (fl_visual == nullptr || fl_visual->c_class == TrueColor || fl_visual->c_class == DirectColor) return;
  FcPattern* defaults = FcPatternCreate();
  if (defaults == nullptr) return;
  FcPatternAddBool(defaults, XFT_RENDER, FcFalse);
  XftDefaultSet(fl_display, defaults);  // Xft keeps the pattern
}

}  // namespace mx::fltk
