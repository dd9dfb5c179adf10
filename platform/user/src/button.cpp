// SPDX-License-Identifier: MIT
// Button class: push buttons, the default push button and group boxes.
#include "window.h"

namespace mx::user {

LRESULT CALLBACK ButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case BM_SETSTYLE:
      // The dialog manager moves the default look between push buttons this way.
      hWnd->style = (hWnd->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      RefreshControl(hWnd);
      return 0;
    default: return DefWindowProcA(hWnd, msg, wParam, lParam);
  }
}

}  // namespace mx::user
