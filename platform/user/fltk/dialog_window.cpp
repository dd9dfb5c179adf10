// SPDX-License-Identifier: MIT
// The dialog's top-level window: keys and the right button go to the dialog manager first,
// the close box and iconic state are reported, and the layer paints after the controls.
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cctype>
#include <utility>

#include "widgets.h"

namespace mx::fltk {

// Turns what FLTK reports for a dialog's window into calls on the host. Keys become virtual keys
// and are offered through RouteKey before FLTK handles them, so FLTK gets only those the host
// leaves. While the window is disabled, handle() swallows keys and mouse events. Showing and
// hiding go through ShowNow and HideNow, which also look after fonts and focus; a flag set around
// hide() keeps a deliberate hide from counting as iconifying.
UINT VirtualKey(int key, const char* text) {
  switch (key) {
    case FL_Tab:
    case 0xfe20:  // ISO_Left_Tab, what X11 reports for Shift+Tab
      return VK_TAB;
    case FL_Enter:
    case FL_KP_Enter: return VK_RETURN;
    case FL_Escape: return VK_ESCAPE;
    case ' ': return VK_SPACE;
    case FL_Up: return VK_UP;
    case FL_Down: return VK_DOWN;
    case FL_Left: return VK_LEFT;
    case FL_Right: return VK_RIGHT;
    case FL_Home: return VK_HOME;
    case FL_End: return VK_END;
    case FL_Page_Up: return VK_PRIOR;
    case FL_Page_Down: return VK_NEXT;
    case FL_Menu: return VK_APPS;
    case FL_F + 4: return VK_F4;
    case FL_F + 10: return VK_F10;
    default: break;
  }
  // Virtual keys for letters are the capitals' ASCII codes: 'a' (97) gives 65, 'A'.
  if (key >= 'a' && key <= 'z') return static_cast<UINT>(key - 'a' + 'A');
  if (key >= '0' && key <= '9') return static_cast<UINT>(key);
  (void)text;
  return 0;
}

bool RouteKey(user::BackendHost& host, HWND dialog) {
  const UINT vk = VirtualKey(Fl::event_key(), Fl::event_text());
  // A key without a mapping is left to the focused widget and FLTK.
  if (vk == 0) return false;
  const bool shift = Fl::event_state(FL_SHIFT) != 0;
  const bool alt = Fl::event_state(FL_ALT) != 0;
  return host.KeyDown(dialog, vk, shift, alt);
}

DialogWindow::DialogWindow(user::BackendHost& host, HWND hwnd, const user::DialogView& view)
    : Fl_Double_Window(view.x, view.y, view.width, view.height), host_(host), hwnd_(hwnd) {
  // The base constructor made this window the current group; without end(), widgets created later
  // would join it by themselves.
  end();
  SetTitle(view.title);
  // The close box (the window manager's close request) is the system command SC_CLOSE.
  callback(
      [](Fl_Widget*, void* self) {
        auto* window = static_cast<DialogWindow*>(self);
        window->host_.CloseBox(window->hwnd_);
      },
      this);
}

void DialogWindow::SetTitle(const std::string& title) {
  // label() stores only the pointer, so the text has to live in title_.
  title_ = title;
  label(title_.c_str());
}

int DialogWindow::handle(int event) {
  switch (event) {
    case FL_KEYBOARD:
    case FL_SHORTCUT:
      if (!enabled_) return 1;
      if (event == FL_KEYBOARD && RouteKey(host_, hwnd_)) return 1;
      break;
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
      if (!enabled_) return 1;  // owner of an open modal dialog
      if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
        host_.ContextMenu(hwnd_, Fl::event_x(), Fl::event_y());
        return 1;
      }
      break;
    case FL_HIDE:
      if (!hidingOnPurpose_ && shown() && !iconic_) {
        iconic_ = true;
        host_.Iconified(hwnd_, true);
      }
      break;
    case FL_SHOW:
      // Only a return from the iconic state is reported, not the first show.
      if (iconic_) {
        iconic_ = false;
        host_.Iconified(hwnd_, false);
      }
      break;
    default: break;
  }
  return Fl_Double_Window::handle(event);
}

void DialogWindow::draw() {
  Fl_Double_Window::draw();
  // Painting() is true only during this call; the backend's drawing methods check it.
  painting_ = true;
  host_.Paint(hwnd_);
  painting_ = false;
}

void DialogWindow::resize(int x, int y, int width, int height) {
  // Compared before the base call, which overwrites w() and h(). A mere move is not reported.
  const bool sized = width != w() || height != h();
  Fl_Double_Window::resize(x, y, width, height);
  if (sized) host_.Resized(hwnd_, width, height);
}

void DialogWindow::ShowNow() {
  if (!shown()) LoadFontsOf(*this);  // so that the first frame shows every text
  show();
  // exchange() clears the pointer, so a later show does not move the focus again.
  if (Fl_Widget* widget = std::exchange(focusWhenShown_, nullptr)) widget->take_focus();
  TakeFocusWithoutWindowManager(*this);
}

void DialogWindow::HideNow() {
  // Read first, because hide() makes shown() false.
  const bool wasShown = shown();
  hidingOnPurpose_ = true;
  hide();
  hidingOnPurpose_ = false;
  if (wasShown) PassFocusWithoutWindowManager();
}

void DialogWindow::Iconify() { iconize(); }

}  // namespace mx::fltk
