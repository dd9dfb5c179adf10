// SPDX-License-Identifier: MIT
// Keyboard focus without a window manager. Normally the window manager gives a newly shown
// window the focus; with none running nobody does, so a modal box stayed without the keyboard
// (Escape did nothing) until it was clicked. Then the dialog takes the focus itself when it is
// shown, and hands it to the window that is left when it goes.
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "widgets.h"

namespace mx::fltk {
namespace {

// A window manager redirects the root window's children: it holds SubstructureRedirect on it.
bool WindowManagerRunning() {
  XWindowAttributes root;
  return XGetWindowAttributes(fl_display, RootWindow(fl_display, fl_screen), &root) != 0 &&
         (root.all_event_masks & SubstructureRedirectMask) != 0;
}

void FocusIfViewable(Fl_Window& window) {
  XWindowAttributes attributes;
  // The attributes are a round trip, so the server has mapped the window by the time they come.
  if (XGetWindowAttributes(fl_display, fl_xid(&window), &attributes) == 0 || attributes.map_state != IsViewable) {
    return;
  }
  XSetInputFocus(fl_display, fl_xid(&window), RevertToParent, CurrentTime);
}

}  // namespace

void TakeFocusWithoutWindowManager(Fl_Window& window) {
  if (!window.shown() || WindowManagerRunning()) return;
  FocusIfViewable(window);
}

void PassFocusWithoutWindowManager() {
  Fl_Window* next = Fl::first_window();
  while (next != nullptr && !(next->shown() && next->visible())) next = Fl::next_window(next);
  if (next == nullptr || WindowManagerRunning()) return;
  FocusIfViewable(*next);
}

}  // namespace mx::fltk
