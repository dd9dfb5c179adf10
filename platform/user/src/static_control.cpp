// SPDX-License-Identifier: MIT
// Static class: text (left, centred, right, sunken) and pictures (bitmap, icon).
#include "window.h"

namespace mx::user {

LRESULT CALLBACK StaticProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

}  // namespace mx::user
