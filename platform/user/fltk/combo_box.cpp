// SPDX-License-Identifier: MIT
// Drop-down lists: the items in the layer's order; a choice from the list goes back to the
// layer, which keeps the selection.
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <vector>

#include "widgets.h"

namespace mx::fltk {
namespace {

// FLTK's drop-down list with its button as wide as the layer says; FLTK's own keeps it at most
// 20 px, however large the dialog's font.
class ComboBoxWidget final : public Routed<Fl_Choice> {
 public:
  using Routed::Routed;
  int buttonWidth = 0;
  void draw() override {
    const int dx = Fl::box_dx(FL_DOWN_BOX), dy = Fl::box_dy(FL_DOWN_BOX);
    const int height = h() - 2 * dy;
    const int width = std::clamp(buttonWidth, 0, std::max(0, w() - 2 * dx));
    const int left = x() + w() - width - dx, top = y() + dy;
    const bool contrasts = fl_contrast(textcolor(), FL_BACKGROUND2_COLOR) == textcolor();
    draw_box(FL_DOWN_BOX, contrasts ? FL_BACKGROUND2_COLOR : fl_lighter(color()));
    draw_box(FL_UP_BOX, left, top, width, height, color());
    // The arrow: a triangle pointing down, centred in the button.
    const int arrow = std::max(1, (width - 4) / 3);
    const int arrowLeft = left + (width - 2 * arrow - 1) / 2, arrowTop = top + (height - arrow - 1) / 2;
    fl_color(active_r() != 0 ? labelcolor() : fl_inactive(labelcolor()));
    fl_polygon(arrowLeft, arrowTop, arrowLeft + arrow, arrowTop + arrow, arrowLeft + 2 * arrow, arrowTop);
    if (const Fl_Menu_Item* selected = mvalue()) {
      Fl_Menu_Item item = *selected;
      if (active_r() != 0) {
        item.activate();
      } else {
        item.deactivate();
      }
      const int textLeft = x() + dx, textTop = y() + dy + 1, textWidth = w() - width - 2 * dx, textHeight = height - 2;
      fl_push_clip(textLeft, textTop, textWidth, textHeight);
      fl_draw_shortcut = 2;  // as FLTK's own list draws it: the items' doubled '&' shows as one
      item.draw(textLeft, textTop, textWidth, textHeight, this, Fl::focus() == this);
      fl_draw_shortcut = 0;
      fl_pop_clip();
    }
  }
};

class ComboBox final : public Control {
 public:
  ComboBox(user::BackendHost& host, HWND dialog, HWND hwnd, int fontPixels)
      : widget_(host, dialog, hwnd), host_(host), hwnd_(hwnd), fontPixels_(fontPixels) {
    widget_.labeltype(FL_NO_LABEL);
    widget_.textfont(DialogFont());
    widget_.textsize(fontPixels);
    widget_.down_box(FL_BORDER_BOX);
    widget_.callback([](Fl_Widget*, void* self) { static_cast<ComboBox*>(self)->PickedFromList(); }, this);
  }
  Fl_Widget* Widget() override { return &widget_; }
  void Show(const user::ControlView& view) override {
    // The item array points into labels_, so both are rebuilt together.
    widget_.menu(nullptr);
    labels_.clear();
    for (const std::string& item : view.items) labels_.push_back(LabelText(item, true));
    items_.assign(labels_.size() + 1, Fl_Menu_Item{});
    for (size_t i = 0; i < labels_.size(); ++i) {
      items_[i].text = labels_[i].c_str();
      items_[i].labeltype_ = WindowsLabel();
      items_[i].labelfont_ = DialogFont();
      items_[i].labelsize_ = static_cast<Fl_Fontsize>(fontPixels_);
    }
    widget_.menu(items_.data());
    widget_.buttonWidth = view.buttonWidth;
    widget_.value(view.selection >= 0 && static_cast<size_t>(view.selection) < labels_.size() ? view.selection : -1);
    ShowAsViewed(widget_, view);
  }
  void DropDown() {
    if (items_.size() <= 1) return;
    const Fl_Menu_Item* picked =
        items_.data()->pulldown(widget_.x(), widget_.y(), widget_.w(), widget_.h(), widget_.mvalue(), &widget_);
    if (picked != nullptr) host_.Picked(hwnd_, static_cast<int>(picked - items_.data()));
  }

 private:
  void PickedFromList() { host_.Picked(hwnd_, widget_.value()); }

  ComboBoxWidget widget_;
  user::BackendHost& host_;
  HWND hwnd_;
  int fontPixels_;
  std::vector<std::string> labels_;
  std::vector<Fl_Menu_Item> items_;
};

}  // namespace

std::unique_ptr<Control> MakeComboBox(user::BackendHost& host, HWND dialog, HWND hwnd, int fontPixels) {
  return std::make_unique<ComboBox>(host, dialog, hwnd, fontPixels);
}

// The cast is unchecked: the control must come from MakeComboBox.
void DropDownCombo(Control& control) { static_cast<ComboBox&>(control).DropDown(); }

}  // namespace mx::fltk
