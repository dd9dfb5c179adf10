// SPDX-License-Identifier: MIT
// Group boxes: an etched frame with its caption set into the top edge.
#include <FL/fl_draw.H>

#include "widgets.h"

namespace mx::fltk {
namespace {

// Draws the frame first, then clears a strip of it and writes the caption there. GroupBox owns the
// widget and the caption text, and passes each view on to it.
class GroupBoxWidget final : public Fl_Widget {
 public:
  GroupBoxWidget() : Fl_Widget(0, 0, 0, 0) {}
  void draw() override {
    // The frame starts half a font size down, level with the caption's middle: at 10 px it begins
    // at y + 5 and is 5 px shorter than the widget.
    const int top = y() + labelsize() / 2;
    fl_draw_box(FL_ENGRAVED_FRAME, x(), top, w(), h() - (top - y()), color());
    if (label() == nullptr || *label() == '\0') return;
    fl_font(labelfont(), labelsize());
    int tw = 0, th = 0;
    fl_measure(label(), tw, th, 0);
    const int tx = x() + (labelsize() * 6 + 5) / 10;  // 6 px at the 10 px font, as the rest grows
    fl_color(color());
    // Background colour, one pixel wider on either side, breaks the frame's line behind the
    // caption.
    fl_rectf(tx - 1, y(), tw + 2, th);
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    fl_draw(label(), tx, y(), tw, th, FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
  }
};

class GroupBox final : public Control {
 public:
  explicit GroupBox(int fontPixels) {
    widget_.labelfont(DialogFont());
    widget_.labelsize(fontPixels);
  }
  Fl_Widget* Widget() override { return &widget_; }
  void Show(const user::ControlView& view) override {
    label_ = LabelText(view.text, view.noPrefix);
    widget_.label(label_.c_str());
    widget_.align(FL_ALIGN_INSIDE);
    ShowAsViewed(widget_, view);
  }

 private:
  GroupBoxWidget widget_;
  std::string label_;
};

}  // namespace

std::unique_ptr<Control> MakeGroupBox(int fontPixels) { return std::make_unique<GroupBox>(fontPixels); }

}  // namespace mx::fltk
