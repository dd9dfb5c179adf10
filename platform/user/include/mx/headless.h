// SPDX-License-Identifier: MIT
// A window system without a display: dialogs exist with all their state and logic but are
// drawn nowhere. The user's input is a script of steps that the modal loop runs one at a time
// while it waits; a modal loop that waits with no step left ends its dialog with -1.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "mx/backend.h"

namespace mx::user {

class HeadlessBackend final : public Backend {
 public:
  struct DrawnIcon {
    HWND dialog;
    int x, y, width, height;
  };

  // Queues a step of input, e.g. a key through WindowInput().
  void QueueInput(std::function<void()> step) { script_.push_back(std::move(step)); }
  // The command the next popup menus return (0: dismissed).
  void AnswerPopupsWith(UINT_PTR command) { popupAnswer_ = command; }

  // The desktop's resolution the dialogs are laid out for (96 unless set).
  void SetDpi(int dpi) { dpi_ = dpi; }

  // What was shown: the last popup's entries, icons drawn while painting, minimise requests.
  const std::vector<MenuEntryView>& LastPopup() const { return lastPopup_; }
  int PopupCount() const { return popupCount_; }
  const std::vector<DrawnIcon>& DrawnIcons() const { return drawnIcons_; }
  const ControlView* LastView(HWND control) const;
  const DialogView* DialogShown(HWND dialog) const;

  int ScreenWidth() override { return 1024; }
  int ScreenHeight() override { return 768; }
  int Dpi() override { return dpi_; }
  // No font is drawn here: its base units grow with its size from DejaVu Sans' 6 x 13 at 10 px.
  FontUnits MeasureDialogFont(int pixels) override;
  void CreateDialogWindow(HWND dialog, const DialogView& view) override;
  void AddControl(HWND dialog, HWND control, const ControlView& view) override;
  void UpdateControl(HWND control, const ControlView& view) override;
  void SetTitle(HWND dialog, const std::string& title) override;
  void ShowDialog(HWND, bool) override {}
  void SetEnabled(HWND, bool) override {}
  void DestroyDialog(HWND dialog) override;
  void SetFocus(HWND) override {}
  void SetIcons(HWND, const RgbaImage*, const RgbaImage*) override {}
  void Minimize(HWND dialog) override;
  void Restore(HWND dialog) override;
  void DropDown(HWND) override {}
  UINT_PTR TrackPopupMenu(HWND dialog, const std::vector<MenuEntryView>& entries, int x, int y) override;
  void DrawIcon(HWND dialog, int x, int y, const RgbaImage& image) override;
  void EraseBackground(HWND) override {}
  void Flush() override {}
  bool WaitForInput() override;

 private:
  int dpi_ = 96;
  std::deque<std::function<void()>> script_;
  UINT_PTR popupAnswer_ = 0;
  std::vector<MenuEntryView> lastPopup_;
  int popupCount_ = 0;
  std::vector<DrawnIcon> drawnIcons_;
  std::vector<std::pair<HWND, DialogView>> dialogs_;
  struct ShownControl {
    HWND dialog;
    HWND control;
    ControlView view;
  };
  std::vector<ShownControl> controls_;
};

}  // namespace mx::user
