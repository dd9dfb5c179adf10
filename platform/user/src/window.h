// SPDX-License-Identifier: MIT
// The window objects behind HWND, HMENU, HICON and HDC, and the layer's shared internals.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <winuser.h>

#include "mx/backend.h"
#include "mx/resources.h"

namespace mx::user {

enum class WindowKind { Dialog, Button, Static, ComboBox, Other };

}  // namespace mx::user

struct HWND__ {
  mx::user::WindowKind kind = mx::user::WindowKind::Other;
  HWND parent = nullptr;       // control: its dialog; dialog: its owner
  std::vector<HWND> children;  // template order, which is the tab order
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};       // control: in the dialog's client area; dialog: its client area on the screen
  std::string text;  // Windows-1252
  WNDPROC wndProc = nullptr;
  LONG_PTR userData = 0;

  // Dialog.
  DLGPROC dlgProc = nullptr;
  LONG_PTR msgResult = 0;
  int baseX = 6, baseY = 13, fontPixels = 10;
  HWND focus = nullptr;
  int defId = 0;  // DM_SETDEFID; 0: the BS_DEFPUSHBUTTON's id
  bool ended = false;
  INT_PTR result = 0;
  bool iconic = false;
  bool shownByBackend = false;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  HMENU systemMenu = nullptr;

  // Combo box.
  std::vector<std::string> items;
  int selection = -1;
  int droppedHeight = 0;

  // Bitmap static.
  std::shared_ptr<const mx::user::RgbaImage> image;
};

struct HMENU__ {
  struct Item {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;  // Windows-1252
  };
  std::vector<Item> items;
};

struct HICON__ {
  WORD groupId = 0;
  mx::user::RgbaImage big;  // as loaded, at the standard sizes of 96 dpi
  mx::user::RgbaImage small;
  std::deque<mx::user::RgbaImage> sized;  // drawn at other sizes, kept (at stable addresses) for the next use
};

struct HDC__ {
  HWND window = nullptr;
};

struct HINSTANCE__ {
  int unused = 0;
};

namespace mx::user {

// MulDiv: the product divided with rounding half away from zero, as Windows maps dialog units
// and scales for the resolution.
LONG MulDivRound(LONG value, LONG numerator, LONG denominator);

// The resolution that dialogs, icons and pictures are drawn for at their own size.
inline constexpr int kDefaultDpi = 96;
// The desktop's resolution: the window system's, 96 before one is in use.
int DisplayDpi();
// A length in pixels at 96 dpi, at the desktop's resolution.
int ForDpi(int pixels);

// Registry of live windows.
HWND NewWindow(WindowKind kind, HWND parent);
void ForgetWindow(HWND hWnd);
bool IsLive(HWND hWnd);

// The backend of the dialogs that exist; null while none was created.
Backend* CurrentBackend();
// The backend to create a dialog with, loading the FLTK module when none is set; null (and
// WindowSystemError set) when the window system is unavailable.
Backend* AcquireBackend();

// The dialog that holds a control (the window itself for a dialog).
HWND DialogOf(HWND hWnd);
// Tells the backend what a control shows now.
void RefreshControl(HWND control);
void RefreshPushButtons(HWND dialog);
ControlView ViewOf(HWND control);

// Class window procedures of the controls.
LRESULT CALLBACK ButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboBoxProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Where a push button `height` pixels high shows its line of text (`lineHeight` pixels), from
// its top, as the system's button places it.
int PushButtonTextTop(int height, int lineHeight, bool isDefault);
// The width of the button that drops a combo box's list.
int ComboBoxButtonWidth();

// The icon's picture `side` pixels square: the closest image of its group, scaled to that size.
const RgbaImage& IconImage(HICON icon, int side);

// The standard system menu of a window with WS_SYSMENU.
HMENU NewSystemMenu(HWND hWnd);
void DestroyMenuObject(HMENU hMenu);
// Shows the system menu at client position x, y and sends the chosen command.
void TrackSystemMenu(HWND dialog, int x, int y);

// Push buttons.
bool IsPushButton(HWND hWnd);
// Combo boxes: the dialog manager's keyboard interface of a closed drop-down list.
bool ComboKeyDown(HWND combo, UINT vk, bool alt);
// Sets the selection as the user's choice, with CBN_SELCHANGE when it changed.
void ComboUserSelect(HWND combo, int index);

// The dialog manager's keyboard interface; true when it used the key.
bool DialogKeyDown(HWND dialog, UINT vk, bool shift, bool alt);

// Posted messages, delivered by the modal loop.
bool DeliverPostedMessages();

}  // namespace mx::user
