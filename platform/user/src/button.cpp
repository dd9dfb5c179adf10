// SPDX-License-Identifier: MIT
// Button class: push buttons, the default push button and group boxes.
#include "window.h"

namespace mx::user {

int PushButtonTextTop(int height, int lineHeight, bool isDefault) {
  // The default button's dark frame takes a pixel from each side.
  const int top = isDefault ? 1 : 0;
  if (isDefault) height -= 2;
  // The system centres the line twice, rounding down each time: once to measure the label
  // (DrawText with DT_CALCRECT | DT_VCENTER gives the space above the line plus the line) and
  // again to draw it in that rectangle, which can leave the text a pixel above plain centring.
  // With 24 px lines, a button 45 px high shows its text 1 px above that of one 42 px high
  // sharing its bottom, not 2.
  const int label = height / 2 - lineHeight / 2 + lineHeight;
  const int labelTop = top + (height - label) / 2;
  return labelTop + label / 2 - lineHeight / 2;
}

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
