// SPDX-License-Identifier: MIT
// The seam between the window layer and the window system that draws it. The layer keeps every
// window's state and all of the dialog manager's logic; a backend only shows that state and
// hands the user's input back. The FLTK backend lives in a module loaded on first use, so a
// program that never opens a window never loads FLTK or X11.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <winuser.h>

#include "mx/resources.h"

namespace mx::user {

enum class ControlKind { PushButton, GroupBox, Static, ComboBox, Other };
enum class TextAlign { Left, Center, Right };

// What a control shows. Texts are UTF-8; '&' marks a mnemonic unless noPrefix is set.
struct ControlView {
  ControlKind kind = ControlKind::Other;
  int x = 0, y = 0, width = 0, height = 0;  // pixels in the dialog's client area
  int droppedHeight = 0;                    // combo box: height with its list dropped down
  int buttonWidth = 0;                      // combo box: width of the button that drops the list
  int textTop = 0;                          // push button: top of its line of text, from its own top
  std::string text;
  bool noPrefix = false;
  TextAlign align = TextAlign::Left;
  bool sunken = false;
  bool isDefault = false;  // push button drawn as the one Enter presses
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> items;  // combo box
  int selection = -1;
  std::shared_ptr<const RgbaImage> image;  // bitmap static
};

struct DialogView {
  std::string title;                        // UTF-8
  int x = 0, y = 0, width = 0, height = 0;  // client area on the screen
  int fontPixels = 10;
  bool minimizeBox = false;
};

// Dialog base units of a font, in pixels: the average width of its letters and its line height.
struct FontUnits {
  int baseX = 6;
  int baseY = 13;
};

struct MenuEntryView {
  bool separator = false;
  bool enabled = true;
  UINT_PTR command = 0;
  std::string text;  // UTF-8, '&' marks the mnemonic
};

// The window layer as the backend sees it: where the user's input goes. Window handles are
// opaque to the backend.
class BackendHost {
 public:
  virtual void Clicked(HWND control) = 0;          // push button pressed
  virtual void Picked(HWND combo, int index) = 0;  // item chosen in a dropped-down list
  virtual void Focused(HWND control) = 0;          // the window system moved the focus
  // A key pressed in the dialog; true when the dialog manager used it.
  virtual bool KeyDown(HWND dialog, UINT vk, bool shift, bool alt) = 0;
  virtual void ContextMenu(HWND dialog, int x, int y) = 0;  // client coordinates
  virtual void CloseBox(HWND dialog) = 0;
  virtual void Paint(HWND dialog) = 0;  // the backend is drawing the dialog now
  virtual void Iconified(HWND dialog, bool iconic) = 0;
  // The window system gave the dialog's client area a new size (pixels).
  virtual void Resized(HWND dialog, int width, int height) = 0;
  // The connection to the window system broke (the X server ended, or it closed the
  // connection): nothing can be drawn or read any more. Does not return.
  [[noreturn]] virtual void ConnectionLost(const char* reason) = 0;

 protected:
  ~BackendHost() = default;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // The desktop's resolution in dots per inch: what its scaling asks of the dialogs; 96 where
  // it says nothing.
  virtual int Dpi() = 0;
  // Base units of the dialog font (DejaVu Sans) drawn `pixels` high, measured as Windows
  // measures a dialog font.
  virtual FontUnits MeasureDialogFont(int pixels) = 0;

  // Not "CreateDialog": <windows.h> defines that name as a macro.
  virtual void CreateDialogWindow(HWND dialog, const DialogView& view) = 0;
  virtual void AddControl(HWND dialog, HWND control, const ControlView& view) = 0;
  virtual void UpdateControl(HWND control, const ControlView& view) = 0;
  virtual void SetTitle(HWND dialog, const std::string& title) = 0;
  virtual void ShowDialog(HWND dialog, bool show) = 0;
  virtual void SetEnabled(HWND dialog, bool enabled) = 0;  // a disabled dialog takes no input
  virtual void DestroyDialog(HWND dialog) = 0;
  virtual void SetFocus(HWND control) = 0;
  virtual void SetIcons(HWND dialog, const RgbaImage* big, const RgbaImage* small) = 0;
  virtual void Minimize(HWND dialog) = 0;
  virtual void Restore(HWND dialog) = 0;
  virtual void DropDown(HWND combo) = 0;

  // Shows the menu at client position x, y and returns the chosen command, 0 for none.
  virtual UINT_PTR TrackPopupMenu(HWND dialog, const std::vector<MenuEntryView>& entries, int x, int y) = 0;
  // Drawing within Paint; outside a paint cycle these draw nothing.
  virtual void DrawIcon(HWND dialog, int x, int y, const RgbaImage& image) = 0;
  virtual void EraseBackground(HWND dialog) = 0;

  // Draws what is pending and returns once the display shows it.
  virtual void Flush() = 0;
  // Waits for input and delivers it through the host; false when no input can ever come.
  virtual bool WaitForInput() = 0;
};

}  // namespace mx::user
