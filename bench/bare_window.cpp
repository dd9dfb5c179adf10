// The cheapest FLTK program that shows what the main dialog shows first: one window with its
// client area (215 x 164 dialog units at base units 6 x 13: 323 x 267 pixels) and its title.
// The benchmark times from exec to this window being mapped, against the program's dialog.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

int main(int argc, char** argv) {
  Fl_Window window(323, 267, argc > 1 ? argv[1] : "Muxaphon 3.5");
  window.end();
  window.show();
  return Fl::run();
}
