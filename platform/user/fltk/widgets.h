// SPDX-License-Identifier: MIT
// The FLTK side of each control kind and of the dialog window.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <string>

#include "mx/backend.h"

struct _XDisplay;  // Xlib's Display

namespace mx::fltk {

// Label type that draws text as Windows does: '&' marks the mnemonic, nothing else is special.
Fl_Labeltype WindowsLabel();
void RegisterLabelType();
// Escapes a text for FLTK's label drawing; noPrefix texts show '&' literally.
std::string LabelText(const std::string& utf8, bool noPrefix);
Fl_Font DialogFont();

// Sets FLTK's global options so that it never reads or writes its preference files; called
// before anything of FLTK that could ask for one.
void SetOptionsWithoutPreferenceFiles();
// Connects to the display DISPLAY names, giving up when the server does not answer in time;
// null with the reason ("cannot open display: ...") in `error`.
_XDisplay* OpenDisplayInTime(char* error, std::size_t errorSize);
// Installs the handler that reports a broken connection to the display through `host`, in one
// line, in place of Xlib's, which ends the process with status 1.
void ReportBrokenConnection(user::BackendHost& host);
// False, with the reason in `error`, when fontconfig knows no font to draw text with.
bool FindsFonts(char* error, std::size_t errorSize);
// The desktop's resolution: Xft.dpi of the display's resources, 96 without it.
int DesktopDpi(_XDisplay* display);
// Base units of the dialog font at `pixels`, measured as Windows measures a dialog font.
user::FontUnits MeasureDialogFont(int pixels);
// Chooses how Xft draws text on the display's visual; called once the display is open, before
// any font is opened.
void DrawTextForTheVisual();

// An RGBA image as FLTK draws it; the pixels stay owned by the view's image.
std::unique_ptr<Fl_RGB_Image> ToFlImage(const user::RgbaImage& image);

// Translates an FLTK key event into a virtual key; 0 when the dialog manager has no use for it.
UINT VirtualKey(int flKey, const char* text);

// A control: the FLTK widget shows one window of the layer.
class Control {
 public:
  virtual ~Control() = default;
  virtual Fl_Widget* Widget() = 0;
  virtual void Show(const user::ControlView& view) = 0;
};

// What every control kind ends its Show with: the view's place, enabled and visible state, and
// a redraw.
void ShowAsViewed(Fl_Widget& widget, const user::ControlView& view);

std::unique_ptr<Control> MakePushButton(user::BackendHost& host, HWND dialog, HWND hwnd, int fontPixels);
std::unique_ptr<Control> MakeGroupBox(int fontPixels);
std::unique_ptr<Control> MakeStaticText(int fontPixels);
std::unique_ptr<Control> MakeComboBox(user::BackendHost& host, HWND dialog, HWND hwnd, int fontPixels);

void DropDownCombo(Control& control);

// Routes a key to the dialog manager; true when it used it.
bool RouteKey(user::BackendHost& host, HWND dialog);

// Common to the focusable widgets: every key goes to the dialog manager first, and a focus the
// window system moves is reported back.
template <class W>
class Routed : public W {
 public:
  Routed(user::BackendHost& host, HWND dialog, HWND hwnd) : W(0, 0, 0, 0), host_(host), dialog_(dialog), hwnd_(hwnd) {}
  int handle(int event) override {
    if (event == FL_KEYBOARD && RouteKey(host_, dialog_)) return 1;
    const int used = W::handle(event);
    if (event == FL_FOCUS && used != 0) host_.Focused(hwnd_);
    return used;
  }

 protected:
  user::BackendHost& host_;
  HWND dialog_;
  HWND hwnd_;
};

class DialogWindow final : public Fl_Double_Window {
 public:
  DialogWindow(user::BackendHost& host, HWND hwnd, const user::DialogView& view);
  int handle(int event) override;
  void draw() override;
  void resize(int x, int y, int width, int height) override;

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void ShowNow();
  void HideNow();
  void FocusWhenShown(Fl_Widget* widget) { focusWhenShown_ = widget; }
  void Iconify();
  bool Painting() const { return painting_; }
  void SetTitle(const std::string& title);

 private:
  user::BackendHost& host_;
  HWND hwnd_;
  std::string title_;
  bool enabled_ = true;
  bool painting_ = false;
  bool iconic_ = false;
  bool hidingOnPurpose_ = false;
  Fl_Widget* focusWhenShown_ = nullptr;
};

// Without a window manager: the shown window takes the keyboard focus, and when one goes, the
// window left on the screen gets it back.
void TakeFocusWithoutWindowManager(Fl_Window& window);
void PassFocusWithoutWindowManager();

// Opens the fonts and loads the glyphs of every text the window's controls show.
void LoadFontsOf(Fl_Window& window);

// Shows the menu at the window's client position and returns the chosen command, 0 for none.
UINT_PTR PopupMenu(Fl_Window& window, const std::vector<user::MenuEntryView>& entries, int x, int y, int fontPixels);

}  // namespace mx::fltk
