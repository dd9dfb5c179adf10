// SPDX-License-Identifier: MIT
// The FLTK backend: opens the display, keeps one FLTK window per dialog and one widget per
// control, and delivers FLTK's events to the window layer.
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <unordered_map>

#include "mx/fltk_module.h"
#include "widgets.h"

namespace mx::fltk {
namespace {

// Carries out the window layer's calls with FLTK, finding its objects by HWND. Two maps hold the
// state: dialogs_ owns the windows and lists the handles of their controls, while controls_ owns
// the controls. A dialog must be created before its controls are added, because they take its font
// size and go into its window. Apart from creation, a call whose handle is not found has no
// effect. The exported function at the end prepares display, fonts and label type in a fixed order
// before it builds the single backend.
struct Dialog {
  std::unique_ptr<DialogWindow> window;
  std::vector<HWND> controls;
  int fontPixels = 10;
};

class FltkBackend final : public user::Backend {
 public:
  FltkBackend(user::BackendHost& host, int dpi) : host_(host), dpi_(dpi) {}

  int ScreenWidth() override { return Fl::w(); }
  int ScreenHeight() override { return Fl::h(); }
  int Dpi() override { return dpi_; }
  // The fltk:: is needed: the bare name would find this member and call itself without end.
  user::FontUnits MeasureDialogFont(int pixels) override { return fltk::MeasureDialogFont(pixels); }

  void CreateDialogWindow(HWND hwnd, const user::DialogView& view) override {
    Dialog& dialog = dialogs_[hwnd];
    dialog.window = std::make_unique<DialogWindow>(host_, hwnd, view);
    dialog.fontPixels = view.fontPixels;
  }

  // A kind that is not drawn leaves no entry in controls_, so later updates and focus requests for
  // its handle are ignored.
  void AddControl(HWND dialogHwnd, HWND hwnd, const user::ControlView& view) override {
    auto it = dialogs_.find(dialogHwnd);
    if (it == dialogs_.end()) return;
    const int px = it->second.fontPixels;
    std::unique_ptr<Control> control;
    switch (view.kind) {
      case user::ControlKind::PushButton: control = MakePushButton(host_, dialogHwnd, hwnd, px); break;
      case user::ControlKind::GroupBox: control = MakeGroupBox(px); break;
      case user::ControlKind::Static: control = MakeStaticText(px); break;
      case user::ControlKind::ComboBox: control = MakeComboBox(host_, dialogHwnd, hwnd, px); break;
      default: return;  // a class this window system does not draw
    }
    control->Show(view);
    // An FLTK group deletes the children it still has when it is destroyed, but this widget
    // belongs to its Control. So the control has to be destroyed before the window.
    it->second.window->add(control->Widget());
    it->second.controls.push_back(hwnd);
    controls_[hwnd] = std::move(control);
  }

  void UpdateControl(HWND hwnd, const user::ControlView& view) override {
    if (auto it = controls_.find(hwnd); it != controls_.end()) it->second->Show(view);
  }

  void SetTitle(HWND hwnd, const std::string& title) override {
    if (DialogWindow* window = WindowOf(hwnd)) window->SetTitle(title);
  }

  void ShowDialog(HWND hwnd, bool show) override {
    DialogWindow* window = WindowOf(hwnd);
    if (window == nullptr) return;
    if (show) window->ShowNow();
    else window->HideNow();
  }

  void SetEnabled(HWND hwnd, bool enabled) override {
    if (DialogWindow* window = WindowOf(hwnd)) window->SetEnabled(enabled);
  }

  void DestroyDialog(HWND hwnd) override {
    auto it = dialogs_.find(hwnd);
    if (it == dialogs_.end()) return;
    // Widgets leave their window when destroyed, so the window does not delete them again.
    for (HWND control : it->second.controls) controls_.erase(control);
    it->second.window->HideNow();
    dialogs_.erase(it);
  }

  void SetFocus(HWND hwnd) override {
    auto it = controls_.find(hwnd);
    if (it == controls_.end()) return;
    Fl_Widget* widget = it->second->Widget();
    // FLTK shows a window to give one of its widgets the focus; a dialog not yet shown takes
    // it when it is.
    if (auto* window = dynamic_cast<DialogWindow*>(widget->window()); window != nullptr && !window->shown()) {
      window->FocusWhenShown(widget);
      return;
    }
    // FLTK offers the focus by sending FL_FOCUS, so a Routed widget that accepts it reports
    // Focused to the host for this change too.
    widget->take_focus();
  }

  // Either image may be null. The list is filled without gaps: with only a small icon, that one
  // lands in list[0] and count is 1. With none, count is 0 and FLTK goes back to its default
  // icons.
  void SetIcons(HWND hwnd, const user::RgbaImage* big, const user::RgbaImage* small) override {
    DialogWindow* window = WindowOf(hwnd);
    if (window == nullptr) return;
    std::unique_ptr<Fl_RGB_Image> images[2];
    const Fl_RGB_Image* list[2];
    int count = 0;
    for (const user::RgbaImage* image : {big, small}) {
      if (image == nullptr) continue;
      images[count] = ToFlImage(*image);
      if (images[count] != nullptr) {
        list[count] = images[count].get();
        ++count;
      }
    }
    window->icons(list, count);  // FLTK keeps copies
  }

  void Minimize(HWND hwnd) override {
    if (DialogWindow* window = WindowOf(hwnd)) window->Iconify();
  }

  void Restore(HWND hwnd) override {
    if (DialogWindow* window = WindowOf(hwnd)) window->ShowNow();
  }

  // The handle must be a combo box's, because DropDownCombo casts the control without checking its
  // kind.
  void DropDown(HWND hwnd) override {
    if (auto it = controls_.find(hwnd); it != controls_.end()) DropDownCombo(*it->second);
  }

  UINT_PTR TrackPopupMenu(HWND hwnd, const std::vector<user::MenuEntryView>& entries, int x, int y) override {
    auto it = dialogs_.find(hwnd);
    if (it == dialogs_.end()) return 0;
    return PopupMenu(*it->second.window, entries, x, y, it->second.fontPixels);
  }

  // FLTK draws on whatever surface is current, so a call outside this dialog's own painting is
  // dropped.
  void DrawIcon(HWND hwnd, int x, int y, const user::RgbaImage& image) override {
    DialogWindow* window = WindowOf(hwnd);
    if (window == nullptr || !window->Painting()) return;
    if (auto flImage = ToFlImage(image)) flImage->draw(x, y);
  }

  void EraseBackground(HWND hwnd) override {
    DialogWindow* window = WindowOf(hwnd);
    if (window == nullptr || !window->Painting()) return;
    fl_color(window->color());
    fl_rectf(0, 0, window->w(), window->h());
  }

  // Fl::flush() draws what is damaged; XSync then waits until the server has processed those
  // requests, not merely received them.
  void Flush() override {
    Fl::flush();
    XSync(fl_display, False);
  }

  // Blocks until FLTK has something to handle. False means that no window is shown, so no user
  // input could come.
  bool WaitForInput() override {
    if (Fl::first_window() == nullptr) return false;
    Fl::wait();
    return true;
  }

 private:
  DialogWindow* WindowOf(HWND hwnd) {
    auto it = dialogs_.find(hwnd);
    return it != dialogs_.end() ? it->second.window.get() : nullptr;
  }

  user::BackendHost& host_;
  int dpi_;
  std::unordered_map<HWND, Dialog> dialogs_;
  // Declared after dialogs_ and so destroyed before it, which keeps the order of DestroyDialog
  // when the backend itself goes: controls first, then windows.
  std::unordered_map<HWND, std::unique_ptr<Control>> controls_;
};

}  // namespace
}  // namespace mx::fltk

extern "C" __attribute__((visibility("default"))) mx::user::Backend* mx_user_create_fltk_backend(
    mx::user::BackendHost* host, char* error, std::size_t errorSize) {
  mx::fltk::SetOptionsWithoutPreferenceFiles();
  // Opened here rather than by FLTK, which would end the process when it cannot, and wait for an
  // answer without end.
  Display* display = mx::fltk::OpenDisplayInTime(error, errorSize);
  if (display == nullptr) return nullptr;
  if (!mx::fltk::FindsFonts(error, errorSize)) {
    // FLTK has not been given the connection yet, so it is closed here.
    XCloseDisplay(display);
    return nullptr;
  }
  // Comes before the steps below, which read the fl_display and fl_visual that this call sets.
  fl_open_display(display);
  mx::fltk::ReportBrokenConnection(*host);
  mx::fltk::DrawTextForTheVisual();
  mx::fltk::RegisterLabelType();
  // Built on the first call only, with the host and resolution of that moment. The caller gets a
  // pointer to a static object and must not delete it.
  static mx::fltk::FltkBackend backend(*host, mx::fltk::DesktopDpi(display));
  return &backend;
}

// A C symbol carries no parameter types, so a signature that differs from the declared pointer
// type has to stop the build here.
static_assert(std::is_same_v<decltype(&mx_user_create_fltk_backend), mx::user::CreateFltkBackendFn>);
