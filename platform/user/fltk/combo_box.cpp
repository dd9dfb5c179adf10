// SPDX-License-Identifier: MIT
// Drop-down lists: the items in the layer's order; a choice from the list goes back to the
// layer, which keeps the selection.
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>

#include <vector>

#include "widgets.h"

namespace mx::fltk {
namespace {

class ComboBox final : public Control {
 public:
  ComboBox(user::BackendHost& host, HWND dialog, HWND hwnd, int fontPixels)
      : widget_(host, dialog, hwnd), host_(host), hwnd_(hwnd), fontPixels_(fontPixels) {
    widget_.labeltype(FL_NO_LABEL);
    widget_.textfont(DialogFont());
    widget_.textsize(fontPixels);
    widget_.down_box(FL_BORDER_BOX);
    // FLTK takes a plain function pointer, so the lambda captures nothing and gets the object back
    // through the user data pointer.
    widget_.callback([](Fl_Widget*, void* self) { static_cast<ComboBox*>(self)->PickedFromList(); }, this);
  }
  Fl_Widget* Widget() override { return &widget_; }
  void Show(const user::ControlView& view) override {
    // The item array points into labels_, so both are rebuilt together.
    widget_.menu(nullptr);
    labels_.clear();
    for (const std::string& item : view.items) labels_.push_back(LabelText(item, true));
    // The extra zeroed item has a null text, which ends an FLTK menu: three labels make four
    // items, an empty list just the end mark.
    items_.assign(labels_.size() + 1, Fl_Menu_Item{});
    // Text pointers are taken only once labels_ has its full size, since growing it could move the
    // strings.
    for (size_t i = 0; i < labels_.size(); ++i) {
      items_[i].text = labels_[i].c_str();
      items_[i].labeltype_ = WindowsLabel();
      items_[i].labelfont_ = DialogFont();
      items_[i].labelsize_ = static_cast<Fl_Fontsize>(fontPixels_);
    }
    widget_.menu(items_.data());
    // A selection outside the list shows as none: with three labels 2 stays, 3 becomes -1.
    widget_.value(view.selection >= 0 && static_cast<size_t>(view.selection) < labels_.size() ? view.selection : -1);
    ShowAsViewed(widget_, view);
  }
  void DropDown() {
    if (items_.size() <= 1) return;
    // Blocks until the user picks or dismisses the list, which gives null. It only returns the
    // item, without running the widget's callback, so the pick is reported here.
    const Fl_Menu_Item* picked =
        items_.data()->pulldown(widget_.x(), widget_.y(), widget_.w(), widget_.h(), widget_.mvalue(), &widget_);
    // The distance from the array's start is the index: the third item gives 2.
    if (picked != nullptr) host_.Picked(hwnd_, static_cast<int>(picked - items_.data()));
  }

 private:
  void PickedFromList() { host_.Picked(hwnd_, widget_.value()); }

  Routed<Fl_Choice> widget_;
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
