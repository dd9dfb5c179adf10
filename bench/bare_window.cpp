// The cheapest FLTK program that shows what the main dialog shows first: one window with its
// client area (215 x 164 dialog units at base units 6 x 13: 323 x 267 pixels) and its title.
// The benchmark times from exec to this window being mapped, against the program's dialog.
//
// It opens the display as the program's window layer does, handing FLTK an open connection:
// FLTK's own fl_open_display() first sets the locale from the environment, and with a UTF-8
// locale Xlib then parses the large UTF-8 compose table, which costs more than the window.
// `bench-bare-window --fltk-default` takes FLTK's own way, to show that difference.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool fltkDefault = argc > 1 && std::strcmp(argv[1], "--fltk-default") == 0;
  if (fltkDefault) {
    --argc;
    ++argv;
  }
  if (!fltkDefault) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      std::fprintf(stderr, "bench-bare-window: cannot open display\n");
      return 2;
    }
    fl_open_display(display);
  }
  Fl_Window window(323, 267, argc > 1 ? argv[1] : "Muxaphon 3.5");
  window.end();
  window.show();
  return Fl::run();
}
