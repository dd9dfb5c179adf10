// SPDX-License-Identifier: MIT
// Default processing of the messages every window understands.
#include <algorithm>
#include <cstring>

#include "window.h"

using namespace mx::user;

namespace {

// Handles the messages a window's own procedure leaves over: it keeps the text and icons in the
// window and passes changes on to the backend once the window is shown there. Closing, minimizing
// and restoring turn into calls or further messages. A window that is no longer live answers 0 to
// every message.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (out == nullptr || size == 0) return 0;
  // One byte is kept for the terminator: "Hello" into a buffer of 5 copies "Hell" and returns 4.
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT SetIcon(HWND hWnd, WPARAM which, LPARAM icon) {
  HICON& slot = which == ICON_BIG ? hWnd->bigIcon : hWnd->smallIcon;
  // The slot is a reference, so the old icon has to be saved before the new one is stored.
  HICON previous = slot;
  slot = reinterpret_cast<HICON>(icon);
  if (Backend* backend = CurrentBackend(); backend != nullptr && hWnd->shownByBackend) {
    // The window system gets both sizes; an icon loaded from a group carries its small image.
    const RgbaImage* big = hWnd->bigIcon != nullptr ? &IconImage(hWnd->bigIcon, GetSystemMetrics(SM_CXICON)) : nullptr;
    const RgbaImage* small =
        hWnd->smallIcon != nullptr ? &IconImage(hWnd->smallIcon, GetSystemMetrics(SM_CXSMICON)) : nullptr;
    backend->SetIcons(hWnd, big, small);
  }
  return reinterpret_cast<LRESULT>(previous);
}

void SystemCommand(HWND hWnd, WPARAM command) {
  // Windows uses the low four bits of the command internally, so they are masked off before the
  // comparison.
  switch (command & 0xFFF0u) {
    case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
    case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
    // Sent as a message rather than destroying the window here, so the window's procedure can
    // decide: a dialog turns it into Cancel.
    case SC_CLOSE: SendMessageA(hWnd, WM_CLOSE, 0, 0); break;
    default: break;  // moving and sizing belong to the window manager
  }
}

}  // namespace

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsLive(hWnd)) return 0;
  switch (msg) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      hWnd->text = text != nullptr ? text : "";
      // A dialog's text is its window title and has no control view; RefreshControl ignores
      // dialogs.
      if (hWnd->kind == WindowKind::Dialog) {
        if (Backend* backend = CurrentBackend(); backend != nullptr && hWnd->shownByBackend) {
          backend->SetTitle(hWnd, AnsiToUtf8(hWnd->text));
        }
      } else {
        RefreshControl(hWnd);
      }
      return TRUE;
    }
    case WM_GETTEXT: return CopyText(hWnd->text, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(hWnd->text.size());
    case WM_SETICON: return SetIcon(hWnd, wParam, lParam);
    case WM_GETICON: return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? hWnd->bigIcon : hWnd->smallIcon);
    case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(hWnd->bigIcon);
    case WM_SYSCOMMAND: SystemCommand(hWnd, wParam); return 0;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND:
      if (Backend* backend = CurrentBackend(); backend != nullptr) backend->EraseBackground(DialogOf(hWnd));
      return TRUE;
    default: return 0;
  }
}
