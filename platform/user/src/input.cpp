// SPDX-License-Identifier: MIT
// The user's input as the window system delivers it, turned into the messages a Windows
// program receives.
#include <cstdio>
#include <cstdlib>

#include "mx/window_system.h"
#include "window.h"

namespace mx::user {
namespace {

// Turns events from the window system backend into messages and state changes of the window layer.
// WindowInput hands out one shared host object, whose callbacks check their target first and then
// send a message, call a dialog or combo box helper, or update the window's own fields. The
// handler kept here is called when the connection is lost, so it has to be registered before that
// happens.
void (*g_windowSystemLost)(const char* reason) = nullptr;

// Input reaches only a dialog that is enabled: a modal child disables its owner.
bool TakesInput(HWND hWnd) {
  // A dialog marked as ended takes no further input, even while its window object still exists.
  HWND dialog = DialogOf(hWnd);
  return dialog != nullptr && IsWindowEnabled(dialog) && !dialog->ended;
}

class WindowLayerInput final : public BackendHost {
 public:
  void Clicked(HWND control) override {
    if (!TakesInput(control) || !IsPushButton(control) || !IsWindowEnabled(control)) return;
    SendMessageA(control->parent, WM_COMMAND, MAKEWPARAM(control->id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  }
  void Picked(HWND combo, int index) override {
    if (!TakesInput(combo) || combo->kind != WindowKind::ComboBox) return;
    ComboUserSelect(combo, index);
  }
  void Focused(HWND control) override {
    if (IsLive(control) && control->kind != WindowKind::Dialog) SetFocus(control);
  }
  bool KeyDown(HWND dialog, UINT vk, bool shift, bool alt) override {
    if (!IsLive(dialog)) return false;
    return DialogKeyDown(dialog, vk, shift, alt);
  }
  void ContextMenu(HWND dialog, int x, int y) override {
    if (TakesInput(dialog)) TrackSystemMenu(dialog, x, y);
  }
  void CloseBox(HWND dialog) override {
    if (TakesInput(dialog)) SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void Paint(HWND dialog) override {
    // Being live is enough here: an owner disabled by its modal child must still repaint.
    if (IsLive(dialog)) SendMessageA(dialog, WM_PAINT, 0, 0);
  }
  void Iconified(HWND dialog, bool iconic) override {
    if (IsLive(dialog)) dialog->iconic = iconic;
  }
  void Resized(HWND dialog, int width, int height) override {
    if (!IsLive(dialog) || dialog->kind != WindowKind::Dialog || width < 0 || height < 0) return;
    // The top left corner stays put: with left 100 and width 300, right becomes 400.
    dialog->rect.right = dialog->rect.left + width;
    dialog->rect.bottom = dialog->rect.top + height;
  }
  [[noreturn]] void ConnectionLost(const char* reason) override {
    // The handler runs first and may return; the process then still ends, with status 2.
    if (g_windowSystemLost != nullptr) g_windowSystemLost(reason);
    std::fprintf(stderr, "%s\n", reason);
    std::exit(2);
  }
};

}  // namespace

void OnWindowSystemLost(void (*handler)(const char* reason)) { g_windowSystemLost = handler; }

BackendHost& WindowInput() {
  static WindowLayerInput input;
  return input;
}

}  // namespace mx::user
