// SPDX-License-Identifier: MIT
// Static controls: text aligned left, centred or right at the top, optionally sunken, or a
// bitmap.
#include <FL/Fl_Box.H>

#include "widgets.h"

namespace mx::fltk {
namespace {

// Shows either a bitmap or wrapped text in one FLTK box, and each Show sets up one and clears the
// other on the widget. An alignment other than centre or right counts as left.
Fl_Align AlignOf(user::TextAlign align) {
  switch (align) {
    case user::TextAlign::Center: return FL_ALIGN_CENTER;
    case user::TextAlign::Right: return FL_ALIGN_RIGHT;
    default: return FL_ALIGN_LEFT;
  }
}

// A picture goes to the control's top left corner, as a static control draws its bitmap or
// icon; FLTK insets a label aligned left, a picture too, by 3 px, which cut off its last columns.
class StaticBox final : public Fl_Box {
 public:
  StaticBox() : Fl_Box(0, 0, 0, 0) {}
  void draw() override {
    Fl_Image* picture = image();
    if (picture == nullptr) {
      Fl_Box::draw();
      return;
    }
    draw_box();
    picture->draw(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()), h() - Fl::box_dh(box()));
  }
};

class StaticText final : public Control {
 public:
  explicit StaticText(int fontPixels) {
    widget_.labeltype(WindowsLabel());
    widget_.labelfont(DialogFont());
    widget_.labelsize(fontPixels);
  }
  Fl_Widget* Widget() override { return &widget_; }
  void Show(const user::ControlView& view) override {
    widget_.box(view.sunken ? FL_THIN_DOWN_BOX : FL_NO_BOX);
    if (view.image != nullptr) {
      image_ = ToFlImage(*view.image);
      shownImage_ = view.image;  // the FLTK image borrows these pixels
      widget_.image(image_.get());
      widget_.label(nullptr);
      widget_.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
    } else {
      label_ = LabelText(view.text, view.noPrefix);
      widget_.image(nullptr);
      widget_.label(label_.c_str());
      widget_.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP | AlignOf(view.align));
    }
    ShowAsViewed(widget_, view);
  }

 private:
  StaticBox widget_;
  std::string label_;
  std::shared_ptr<const user::RgbaImage> shownImage_;
  // Declared after shownImage_, so it is destroyed before the pixels it points to.
  std::unique_ptr<Fl_RGB_Image> image_;
};

}  // namespace

std::unique_ptr<Control> MakeStaticText(int fontPixels) { return std::make_unique<StaticText>(fontPixels); }

}  // namespace mx::fltk
