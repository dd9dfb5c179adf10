// SPDX-License-Identifier: MIT
// The cheapest FLTK program that shows what the main dialog shows first: one window with its
// client area (215 x 164 dialog units at base units 6 x 13: 323 x 267 pixels), its title, and
// one line of text drawn the way the window layer draws a static control: the update line,
// DejaVu Sans 10 px through the window layer's own label type (platform/user/fltk/labels.cpp,
// compiled in, so the floor draws as what it is measured against), at the update line's
// place (15, 46, 122 x 8 dialog units: 23, 75, 183 x 13 pixels). The benchmark times from exec
// to this window being mapped, and to its text showing, against the program's dialog.
//
// It opens the display as the program's window layer does, handing FLTK an open connection:
// FLTK's own fl_open_display() first sets the locale from the environment, and with a UTF-8
// locale Xlib then parses the large UTF-8 compose table, which costs more than the window.
// `bench-bare-window --fltk-default` takes FLTK's own way, to show that difference.
// `bench-bare-window --fonts-first` loads the line's font before it maps the window, so that
// its first frame can show the text at once.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdio>
#include <cstring>

#include "about_text.h"
#include "widgets.h"

int main(int argc, char** argv) {
  bool fltkDefault = false, fontsFirst = false;
  for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
    if (std::strcmp(argv[1], "--fltk-default") == 0) fltkDefault = true;
    else if (std::strcmp(argv[1], "--fonts-first") == 0) fontsFirst = true;
  }
  if (!fltkDefault) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      std::fprintf(stderr, "bench-bare-window: cannot open display\n");
      return 2;
    }
    fl_open_display(display);
  }
  mx::fltk::RegisterLabelType();

  Fl_Double_Window window(323, 267, argc > 1 ? argv[1] : "Muxaphon 3.5");
  Fl_Box line(23, 75, 183, 13, MX_UPDATE_LINE);
  line.labeltype(mx::fltk::WindowsLabel());
  line.labelfont(mx::fltk::DialogFont());
  line.labelsize(10);
  line.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP | FL_ALIGN_LEFT);
  window.end();
  if (fontsFirst) {
    fl_open_display();
    fl_font(line.labelfont(), line.labelsize());
    fl_width(MX_UPDATE_LINE);  // the font and its glyph metrics are loaded now
  }
  window.show();
  return Fl::run();
}
