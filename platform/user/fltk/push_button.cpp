// SPDX-License-Identifier: MIT
// Push buttons; the default one wears a dark frame, as on Windows.
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>

#include "widgets.h"

namespace mx::fltk {
namespace {

// Draws a push button and tells the host when it is pressed. Show copies the layer's view into the
// widget, whose draw then uses it, and the FLTK callback leads through Pressed to the host's
// Clicked. Keys reach the dialog manager first, through Routed.
class PushButtonWidget final : public Routed<Fl_Button> {
 public:
  using Routed::Routed;
  bool isDefault = false;
  int textTop = 0;
  void draw() override {
    draw_box(value() != 0 ? down_box() : box(), value() != 0 ? selection_color() : color());
    // The line of text where the layer puts it, centred across as FLTK centres it.
    fl_font(labelfont(), labelsize());
    // fl_height() measures the current font, so fl_font has to come first. With y() at 100 and
    // textTop 4, the line starts at 104 however tall the button is.
    draw_label(x() + Fl::box_dx(box()), y() + textTop, w() - Fl::box_dw(box()), fl_height());
    if (Fl::focus() == this) draw_focus();
    // Drawn last, over the outermost pixels of the box, so the frame does not change the button's
    // size.
    if (isDefault) {
      fl_color(FL_BLACK);
      fl_rect(x(), y(), w(), h());
    }
  }
};

class PushButton final : public Control {
 public:
  PushButton(user::BackendHost& host, HWND dialog, HWND hwnd, int fontPixels) : widget_(host, dialog, hwnd) {
    widget_.labeltype(WindowsLabel());
    widget_.labelfont(DialogFont());
    widget_.labelsize(fontPixels);
    widget_.box(FL_UP_BOX);
    widget_.down_box(FL_DOWN_BOX);
    widget_.callback([](Fl_Widget*, void* self) { static_cast<PushButton*>(self)->Pressed(); }, this);
    host_ = &host;
    hwnd_ = hwnd;
  }
  Fl_Widget* Widget() override { return &widget_; }
  void Show(const user::ControlView& view) override {
    // FLTK's label() keeps the pointer and does not copy the text, so the string lives in a member
    // and the pointer is set again after each change.
    label_ = LabelText(view.text, view.noPrefix);
    widget_.label(label_.c_str());
    widget_.isDefault = view.isDefault;
    widget_.textTop = view.textTop;
    ShowAsViewed(widget_, view);
  }

 private:
  void Pressed() { host_->Clicked(hwnd_); }
  PushButtonWidget widget_;
  std::string label_;
  user::BackendHost* host_ = nullptr;
  HWND hwnd_ = nullptr;
};

}  // namespace

std::unique_ptr<Control> MakePushButton(user::BackendHost& host, HWND dialog, HWND hwnd, int fontPixels) {
  return std::make_unique<PushButton>(host, dialog, hwnd, fontPixels);
}

}  // namespace mx::fltk
