// SPDX-License-Identifier: MIT
#include "mx/headless.h"

#include <algorithm>

#include "mx/window_system.h"

namespace mx::user {

// Stands in for a window system without drawing: it records what it is given and plays a script of
// steps as input. The records hold the latest view of each control until its dialog is destroyed.
// When the script is empty, WaitForInput fails and a modal loop that is waiting ends its dialog
// with -1.
FontUnits HeadlessBackend::MeasureDialogFont(int pixels) {
  // Scales from 6 by 13 at 10 pixels, rounding to nearest: 12 pixels give 77 / 10 = 7 and 161 / 10
  // = 16.
  return FontUnits{(pixels * 6 + 5) / 10, (pixels * 13 + 5) / 10};
}

const ControlView* HeadlessBackend::LastView(HWND control) const {
  for (const ShownControl& shown : controls_) {
    if (shown.control == control) return &shown.view;
  }
  return nullptr;
}

const DialogView* HeadlessBackend::DialogShown(HWND dialog) const {
  for (const auto& [handle, view] : dialogs_) {
    if (handle == dialog) return &view;
  }
  return nullptr;
}

void HeadlessBackend::CreateDialogWindow(HWND dialog, const DialogView& view) { dialogs_.emplace_back(dialog, view); }

void HeadlessBackend::AddControl(HWND dialog, HWND control, const ControlView& view) {
  controls_.push_back({dialog, control, view});
}

void HeadlessBackend::UpdateControl(HWND control, const ControlView& view) {
  for (ShownControl& shown : controls_) {
    if (shown.control == control) shown.view = view;
  }
}

void HeadlessBackend::SetTitle(HWND dialog, const std::string& title) {
  for (auto& [handle, shown] : dialogs_) {
    if (handle == dialog) shown.title = title;
  }
}

void HeadlessBackend::DestroyDialog(HWND dialog) {
  // Handles are reused by later windows: forget this dialog and its controls.
  std::erase_if(dialogs_, [dialog](const auto& entry) { return entry.first == dialog; });
  std::erase_if(controls_, [dialog](const ShownControl& shown) { return shown.dialog == dialog; });
}

// No window manager will report the change later, so it is reported at once.
void HeadlessBackend::Minimize(HWND dialog) { WindowInput().Iconified(dialog, true); }

void HeadlessBackend::Restore(HWND dialog) { WindowInput().Iconified(dialog, false); }

UINT_PTR HeadlessBackend::TrackPopupMenu(HWND, const std::vector<MenuEntryView>& entries, int, int) {
  lastPopup_ = entries;
  ++popupCount_;
  return popupAnswer_;
}

void HeadlessBackend::DrawIcon(HWND dialog, int x, int y, const RgbaImage& image) {
  drawnIcons_.push_back({dialog, x, y, image.width, image.height});
}

bool HeadlessBackend::WaitForInput() {
  if (script_.empty()) return false;
  auto step = std::move(script_.front());
  // Taken off the script before it runs, so a step that opens another modal dialog goes on with
  // the next step, not with itself.
  script_.pop_front();
  step();
  return true;
}

}  // namespace mx::user
