// SPDX-License-Identifier: MIT
// Text on visuals with a colour map (8 bits and fewer). There the server's Render extension
// converts the window's pixels through a colour table of its own, and the colours FLTK
// allocates read as black: every label came out as a black box. On such a visual Xft draws
// through the core protocol instead, which blends nothing: glyphs are drawn sharp (not
// antialiased) and hinted to the pixel grid, so that thin stems at dialog sizes stay whole.
#include <X11/Xft/Xft.h>
#include <FL/x.H>

#include "widgets.h"

namespace mx::fltk {
namespace {

// Applied after the system's rules (which switch hinting off for small DejaVu sizes).
constexpr const char* kSharpGlyphs = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern">
    <edit name="antialias" mode="assign"><bool>false</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintfull</const></edit>
  </match>
</fontconfig>
)";

}  // namespace

void DrawTextForTheVisual() {
  if (fl_visual == nullptr || fl_visual->c_class == TrueColor || fl_visual->c_class == DirectColor) return;
  if (FcConfig* config = FcConfigGetCurrent(); config != nullptr) {
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kSharpGlyphs), FcFalse);
  }
  FcPattern* defaults = FcPatternCreate();
  if (defaults == nullptr) return;
  FcPatternAddBool(defaults, XFT_RENDER, FcFalse);
  XftDefaultSet(fl_display, defaults);  // Xft keeps the pattern
}

}  // namespace mx::fltk
