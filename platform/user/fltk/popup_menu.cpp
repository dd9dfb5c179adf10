// SPDX-License-Identifier: MIT
// The system menu as a popup on the dialog.
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>

#include <vector>

#include "widgets.h"

namespace mx::fltk {

UINT_PTR PopupMenu(Fl_Window& window, const std::vector<user::MenuEntryView>& entries, int x, int y, int fontPixels) {
  std::vector<std::string> labels;
  std::vector<const user::MenuEntryView*> shown;
  for (const user::MenuEntryView& entry : entries) {
    if (entry.separator) {
      // FLTK draws a separator as a line under the item before it.
      continue;
    }
    labels.push_back(entry.text);
    shown.push_back(&entry);
  }
  std::vector<Fl_Menu_Item> items(labels.size() + 1, Fl_Menu_Item{});
  size_t i = 0;
  for (size_t e = 0; e < entries.size(); ++e) {
    if (entries[e].separator) {
      if (i > 0) items[i - 1].flags |= FL_MENU_DIVIDER;
      continue;
    }
    items[i].text = labels[i].c_str();
    items[i].labeltype_ = WindowsLabel();
    items[i].labelfont_ = DialogFont();
    items[i].labelsize_ = static_cast<Fl_Fontsize>(fontPixels);
    if (!entries[e].enabled) items[i].flags |= FL_MENU_INACTIVE;
    ++i;
  }
  if (labels.empty()) return 0;
  window.make_current();
  const Fl_Menu_Item* picked = items.data()->popup(x, y);
  if (picked == nullptr) return 0;
  return shown[static_cast<size_t>(picked - items.data())]->command;
}

}  // namespace mx::fltk
