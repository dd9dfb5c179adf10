// SPDX-License-Identifier: MIT
// Window objects: the registry of live windows and the calls on a window's own state.
#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "window.h"

namespace mx::user {
namespace {

// Owns the window objects, each keyed by its own address, so a handle is good exactly as long as
// its entry stays here. Iteration order of the hash map is unspecified; code that scans it cannot
// read creation order from it.
std::unordered_map<HWND, std::unique_ptr<HWND__>>& Registry() {
  static std::unordered_map<HWND, std::unique_ptr<HWND__>> windows;
  return windows;
}

struct PostedMessage {
  HWND hWnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// An entry may outlive its window: nothing is removed from the queue when a window is destroyed.
std::deque<PostedMessage>& PostQueue() {
  static std::deque<PostedMessage> queue;
  return queue;
}

}  // namespace

// Rounds halves away from zero, and the 64-bit product keeps two large LONGs from overflowing.
// With 5, 3, 2 the product is 15, half is 1, and 16 / 2 gives 8; with -5 it gives -8. The
// denominator must be positive.
LONG MulDivRound(LONG value, LONG numerator, LONG denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<LONG>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

int DisplayDpi() {
  Backend* backend = CurrentBackend();
  return backend != nullptr ? backend->Dpi() : kDefaultDpi;
}

// At one and a half times the default DPI, 17 pixels come to 25.5 and are rounded up to 26.
int ForDpi(int pixels) { return MulDivRound(pixels, DisplayDpi(), kDefaultDpi); }

// Records the parent in the new window only. The parent's list of children is not touched here, so
// linking a control into it is left to the caller.
HWND NewWindow(WindowKind kind, HWND parent) {
  auto window = std::make_unique<HWND__>();
  window->kind = kind;
  window->parent = parent;
  // Taken before the move below, which leaves the local pointer empty.
  HWND handle = window.get();
  Registry().emplace(handle, std::move(window));
  return handle;
}

// Frees the object without sending any message, so the handle must not be dereferenced afterwards.
void ForgetWindow(HWND hWnd) { Registry().erase(hWnd); }

// Looks the pointer up by value and never dereferences it, which is why a stale handle may be
// passed.
bool IsLive(HWND hWnd) { return hWnd != nullptr && Registry().count(hWnd) != 0; }

// For a control the parent is returned as stored: it may be null, and its liveness is not checked.
HWND DialogOf(HWND hWnd) {
  if (!IsLive(hWnd)) return nullptr;
  return hWnd->kind == WindowKind::Dialog ? hWnd : hWnd->parent;
}

bool DeliverPostedMessages() {
  bool delivered = false;
  while (!PostQueue().empty()) {
    // Copied and popped before dispatch, so a handler that posts or delivers messages itself finds
    // a consistent queue. What it posts is delivered in this same call, and the loop ends only
    // once the queue is empty.
    PostedMessage m = PostQueue().front();
    PostQueue().pop_front();
    SendMessageA(m.hWnd, m.msg, m.wParam, m.lParam);
    delivered = true;
  }
  return delivered;
}

}  // namespace mx::user

using namespace mx::user;

// A dead window or one without a procedure yields 0, which the text calls below pass on as failure
// or zero length.
LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsLive(hWnd) || hWnd->wndProc == nullptr) return 0;
  return hWnd->wndProc(hWnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Liveness is checked here for the caller's sake and again at delivery, where a message to a
  // window destroyed meanwhile is dropped.
  if (!IsLive(hWnd)) return FALSE;
  PostQueue().push_back({hWnd, msg, wParam, lParam});
  return TRUE;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc != nullptr ? proc(hWnd, msg, wParam, lParam) : 0;
}

// 0 may be a stored value as well as a dead handle or an unknown index; callers cannot tell them
// apart.
LONG_PTR GetWindowLongPtrA(HWND hWnd, int index) {
  if (!IsLive(hWnd)) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(hWnd->wndProc);
    case GWLP_ID: return hWnd->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(hWnd->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(hWnd->exStyle);
    case GWLP_USERDATA: return hWnd->userData;
    case DWLP_MSGRESULT: return hWnd->kind == WindowKind::Dialog ? hWnd->msgResult : 0;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value) {
  if (!IsLive(hWnd)) return 0;
  // Read before the switch overwrites the field. For DWLP_MSGRESULT on a control this is 0 and
  // nothing is stored.
  LONG_PTR previous = GetWindowLongPtrA(hWnd, index);
  switch (index) {
    case GWLP_WNDPROC: hWnd->wndProc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_ID: hWnd->id = static_cast<int>(value); break;
    case GWLP_USERDATA: hWnd->userData = value; break;
    case DWLP_MSGRESULT:
      if (hWnd->kind == WindowKind::Dialog) hWnd->msgResult = value;
      break;
    default: return 0;  // styles are fixed once the window exists
  }
  return previous;
}

BOOL IsWindow(HWND hWnd) { return IsLive(hWnd) ? TRUE : FALSE; }

// The window stays registered until both of its messages are sent, so its procedure can still
// query it during WM_DESTROY and WM_NCDESTROY. Forgetting it must come last, as that frees the
// object.
BOOL DestroyWindow(HWND hWnd) {
  if (!IsLive(hWnd)) return FALSE;
  SendMessageA(hWnd, WM_DESTROY, 0, 0);
  if (hWnd->kind == WindowKind::Dialog) {
    if (Backend* backend = CurrentBackend(); backend != nullptr && hWnd->shownByBackend) {
      // Cleared before the backend call, so any code reached from it already sees the dialog as no
      // longer shown.
      hWnd->shownByBackend = false;
      backend->DestroyDialog(hWnd);
    }
  }
  // Children first, in reverse creation order; each gets its own WM_DESTROY and WM_NCDESTROY.
  std::vector<HWND> children = hWnd->children;
  // Walks a copy, because each nested call erases the child from this window's own list and would
  // invalidate the iterators.
  for (auto it = children.rbegin(); it != children.rend(); ++it) DestroyWindow(*it);
  if (hWnd->parent != nullptr && IsLive(hWnd->parent) && hWnd->kind != WindowKind::Dialog) {
    auto& siblings = hWnd->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hWnd), siblings.end());
  }
  if (hWnd->kind == WindowKind::Dialog && hWnd->systemMenu != nullptr) DestroyMenuObject(hWnd->systemMenu);
  SendMessageA(hWnd, WM_NCDESTROY, 0, 0);
  ForgetWindow(hWnd);
  return TRUE;
}

HWND GetParent(HWND hWnd) { return IsLive(hWnd) ? hWnd->parent : nullptr; }

HWND GetWindow(HWND hWnd, UINT cmd) {
  if (!IsLive(hWnd)) return nullptr;
  if (cmd == GW_CHILD) return hWnd->children.empty() ? nullptr : hWnd->children.front();
  // A dialog has no next sibling here, since its parent is an owner. A null parent is covered too,
  // as IsLive rejects null.
  if (cmd != GW_HWNDNEXT || hWnd->kind == WindowKind::Dialog || !IsLive(hWnd->parent)) return nullptr;
  const auto& siblings = hWnd->parent->children;
  auto it = std::find(siblings.begin(), siblings.end(), hWnd);
  return it != siblings.end() && it + 1 != siblings.end() ? *(it + 1) : nullptr;
}

// Searches direct children only; when several share an id, the first in the list wins.
HWND GetDlgItem(HWND hDlg, int id) {
  if (!IsLive(hDlg)) return nullptr;
  for (HWND child : hDlg->children) {
    if (child->id == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hWnd) { return IsLive(hWnd) ? hWnd->id : 0; }

BOOL SetWindowTextA(HWND hWnd, LPCSTR text) {
  return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextA(HWND hWnd, LPSTR buffer, int size) {
  return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hWnd) { return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

// The result is the earlier state, not success: TRUE means the window was disabled before.
BOOL EnableWindow(HWND hWnd, BOOL enable) {
  if (!IsLive(hWnd)) return FALSE;
  const bool wasDisabled = (hWnd->style & WS_DISABLED) != 0;
  // Nothing changes, so no WM_ENABLE is sent. Disabling an already disabled window compares true
  // with true and returns TRUE.
  if (wasDisabled == (enable == FALSE)) return wasDisabled ? TRUE : FALSE;
  if (enable != FALSE) {
    hWnd->style &= ~WS_DISABLED;
  } else {
    hWnd->style |= WS_DISABLED;
  }
  if (hWnd->kind == WindowKind::Dialog) {
    if (Backend* backend = CurrentBackend(); backend != nullptr && hWnd->shownByBackend) {
      backend->SetEnabled(hWnd, enable != FALSE);
    }
  } else {
    // A disabled control cannot keep the focus.
    if (enable == FALSE && hWnd->parent != nullptr && hWnd->parent->focus == hWnd) hWnd->parent->focus = nullptr;
    RefreshControl(hWnd);
  }
  // Sent after style and focus are updated, so a handler that asks sees the new state.
  SendMessageA(hWnd, WM_ENABLE, static_cast<WPARAM>(enable != FALSE), 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) { return IsLive(hWnd) && (hWnd->style & WS_DISABLED) == 0 ? TRUE : FALSE; }

BOOL ShowWindow(HWND hWnd, int cmd) {
  if (!IsLive(hWnd)) return FALSE;
  const bool wasVisible = (hWnd->style & WS_VISIBLE) != 0;
  Backend* backend = CurrentBackend();
  // Without a native counterpart, only the style bit changes.
  const bool native = hWnd->kind == WindowKind::Dialog && backend != nullptr && hWnd->shownByBackend;
  switch (cmd) {
    case SW_HIDE:
      hWnd->style &= ~WS_VISIBLE;
      if (native) backend->ShowDialog(hWnd, false);
      break;
    // A minimized window still counts as visible, so IsWindowVisible stays TRUE.
    case SW_MINIMIZE:
      hWnd->style |= WS_VISIBLE;
      if (native) backend->Minimize(hWnd);
      break;
    case SW_RESTORE:
      hWnd->style |= WS_VISIBLE;
      if (native) backend->Restore(hWnd);
      break;
    default:
      hWnd->style |= WS_VISIBLE;
      if (native) backend->ShowDialog(hWnd, true);
      break;
  }
  if (hWnd->kind != WindowKind::Dialog) RefreshControl(hWnd);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) { return IsLive(hWnd) && (hWnd->style & WS_VISIBLE) != 0 ? TRUE : FALSE; }

BOOL IsIconic(HWND hWnd) { return IsLive(hWnd) && hWnd->iconic ? TRUE : FALSE; }

BOOL GetClientRect(HWND hWnd, LPRECT rect) {
  if (!IsLive(hWnd) || rect == nullptr) return FALSE;
  *rect = RECT{0, 0, hWnd->rect.right - hWnd->rect.left, hWnd->rect.bottom - hWnd->rect.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
  if (!IsLive(hWnd) || rect == nullptr) return FALSE;
  *rect = hWnd->rect;
  // A control's rectangle is stored relative to its parent: left 10 and right 60 in a dialog at
  // left 200 become 210 and 260. A dialog's is returned as stored.
  if (hWnd->kind != WindowKind::Dialog && IsLive(hWnd->parent)) {
    rect->left += hWnd->parent->rect.left;
    rect->right += hWnd->parent->rect.left;
    rect->top += hWnd->parent->rect.top;
    rect->bottom += hWnd->parent->rect.top;
  }
  return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
  if (!IsLive(hWnd)) return FALSE;
  if (Backend* backend = CurrentBackend(); backend != nullptr) backend->Flush();
  return TRUE;
}

HWND SetFocus(HWND hWnd) {
  HWND dialog = DialogOf(hWnd);
  if (dialog == nullptr || hWnd == dialog) return nullptr;
  HWND previous = dialog->focus;
  // The focus stays where it was, so the return value alone does not show whether it moved.
  if ((hWnd->style & WS_DISABLED) != 0) return previous;
  if (previous == hWnd) return previous;
  // Set before the messages go out, so handlers already find the new focus recorded.
  dialog->focus = hWnd;
  if (previous != nullptr && IsLive(previous)) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  if (Backend* backend = CurrentBackend(); backend != nullptr && dialog->shownByBackend) backend->SetFocus(hWnd);
  RefreshPushButtons(dialog);  // a focused push button is the one Enter presses
  return previous;
}

// Each dialog keeps its own focus; only the active dialog's is reported.
HWND GetFocus() {
  HWND active = GetActiveWindow();
  return active != nullptr ? active->focus : nullptr;
}

HWND GetActiveWindow() {
  // The most recently created visible, enabled dialog: the innermost modal one.
  HWND active = nullptr;
  for (const auto& [handle, window] : Registry()) {
    if (window->kind != WindowKind::Dialog || window->ended) continue;
    // One comparison for two conditions: the visible bit set and the disabled bit clear.
    if ((window->style & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE) continue;
    // Owners are created before the dialogs they own; follow the ownership chain downwards.
    if (active == nullptr) {
      active = handle;
      continue;
    }
    // Moves to a dialog only if the current choice is among its owners, so visiting order does not
    // matter within a chain. If A owns B and B owns C, the order A, C, B picks C, and B cannot
    // replace it. The walk stops at a destroyed owner instead of reading its parent.
    for (HWND owner = handle->parent; owner != nullptr; owner = IsLive(owner) ? owner->parent : nullptr) {
      if (owner == active) {
        active = handle;
        break;
      }
    }
  }
  return active;
}

int GetSystemMetrics(int index) {
  switch (index) {
    // Icons grow with the resolution, as for a program that follows the system's DPI.
    case SM_CXICON:
    case SM_CYICON: return ForDpi(32);
    case SM_CXSMICON:
    case SM_CYSMICON: return ForDpi(16);
    case SM_CXVSCROLL: return ForDpi(17);  // a vertical scroll bar, and its arrow buttons
    case SM_CXSCREEN: {
      Backend* backend = CurrentBackend();
      // Taken from the backend unscaled, unlike the icon and scroll bar sizes; the fixed size
      // serves when there is no backend.
      return backend != nullptr ? backend->ScreenWidth() : 1024;
    }
    case SM_CYSCREEN: {
      Backend* backend = CurrentBackend();
      return backend != nullptr ? backend->ScreenHeight() : 768;
    }
    default: return 0;
  }
}
