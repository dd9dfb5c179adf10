// SPDX-License-Identifier: MIT
// The dialog manager: default dialog processing, the keyboard interface (Tab, Enter, Esc, the
// system-menu keys), and modal runs.
#include "mx/window_system.h"
#include "window.h"

namespace mx::user {
namespace {

// Gives dialogs their default behaviour: it turns keys into focus moves and WM_COMMAND messages,
// and runs modal dialogs until they end. DialogBoxFromTemplate disables the owner, creates and
// shows the dialog, and leaves the waiting to RunModalLoop. EndDialog just marks the dialog as
// ended, stores the result and hides it; the loop then sees the mark, and the window is destroyed
// after the owner is enabled again. DefDlgProcA offers a message to the dialog procedure first and
// applies the defaults to what it leaves.
bool TakesTab(HWND control) {
  const DWORD needed = WS_TABSTOP | WS_VISIBLE;
  return (control->style & (needed | WS_DISABLED)) == needed;
}

// An id set through DM_SETDEFID wins over the button styles; 0 stands for no default.
int DefaultId(HWND dialog) {
  if (dialog->defId != 0) return dialog->defId;
  for (HWND child : dialog->children) {
    if (child->kind == WindowKind::Button && (child->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return child->id;
  }
  return 0;
}

void SendCommand(HWND dialog, int id, HWND control) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Enter: the focused push button's command, otherwise the default button's (IDOK without one).
void PressEnter(HWND dialog) {
  HWND focus = dialog->focus;
  if (IsPushButton(focus)) {
    SendCommand(dialog, focus->id, focus);
    return;
  }
  const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  const int id = HIWORD(def) == DC_HASDEFID ? static_cast<short>(LOWORD(def)) : IDOK;
  HWND button = GetDlgItem(dialog, id);
  // A disabled default button swallows Enter, while an id without a control still sends its
  // command, with a null control handle.
  if (button != nullptr && !IsWindowEnabled(button)) return;
  SendCommand(dialog, id, button);
}

void PressEscape(HWND dialog) {
  HWND button = GetDlgItem(dialog, IDCANCEL);
  if (button != nullptr && !IsWindowEnabled(button)) return;
  SendCommand(dialog, IDCANCEL, button);
}

}  // namespace

// Returns true when the key is used up here, and false to leave it to the caller. A disabled
// dialog, such as the owner of a modal one, uses up its keys without acting on them.
bool DialogKeyDown(HWND dialog, UINT vk, bool shift, bool alt) {
  if (!IsLive(dialog) || !IsWindowEnabled(dialog)) return true;
  HWND focus = dialog->focus;
  switch (vk) {
    case VK_TAB:
      if (HWND next = GetNextDlgTabItem(dialog, focus, shift ? TRUE : FALSE); next != nullptr) SetFocus(next);
      return true;
    case VK_RETURN: PressEnter(dialog); return true;
    case VK_ESCAPE: PressEscape(dialog); return true;
    case VK_APPS: TrackSystemMenu(dialog, 0, 0); return true;
    case VK_F10:
      if (!shift) return false;
      TrackSystemMenu(dialog, 0, 0);
      return true;
    case VK_SPACE:
      if (alt) {  // Windows' key for the system menu
        TrackSystemMenu(dialog, 0, 0);
        return true;
      }
      if (!IsPushButton(focus)) return false;
      if (IsWindowEnabled(focus)) SendCommand(dialog, focus->id, focus);
      return true;
    default: break;
  }
  // The combo box must get the key before the arrow rule below, which would otherwise swallow its
  // up and down keys.
  if (IsLive(focus) && focus->kind == WindowKind::ComboBox) return ComboKeyDown(focus, vk, alt);
  // Arrow keys move nothing between our controls; the window system must not either.
  return vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT;
}

INT_PTR RunModalLoop(HWND dialog) {
  while (IsLive(dialog) && !dialog->ended) {
    // Posted messages go first, and the loop condition is tested again after a delivery, since a
    // handler may have ended or destroyed the dialog.
    if (DeliverPostedMessages()) continue;
    Backend* backend = CurrentBackend();
    if (backend == nullptr || !backend->WaitForInput()) {
      // No input can ever end this dialog.
      if (IsLive(dialog)) EndDialog(dialog, -1);
      break;
    }
  }
  return IsLive(dialog) ? dialog->result : -1;
}

INT_PTR DialogBoxFromTemplate(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM param) {
  // Remembers whether this call disabled the owner. An owner that was already disabled stays so
  // afterwards, as an outer modal dialog may need.
  const bool disableOwner = IsWindowEnabled(owner) != FALSE;
  if (disableOwner) EnableWindow(owner, FALSE);
  HWND dialog = CreateDialogFromTemplate(dialogTemplate, owner, proc, param);
  INT_PTR result = -1;
  if (dialog != nullptr) {
    // A dialog that was ended while it was being created is not shown at all; the loop then
    // returns its result at once.
    if (!dialog->ended) ShowWindow(dialog, SW_SHOW);
    result = RunModalLoop(dialog);
  }
  // The owner takes input again before the dialog goes, so the focus returns to it.
  if (disableOwner && IsLive(owner)) EnableWindow(owner, TRUE);
  if (IsLive(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace mx::user

using namespace mx::user;

LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsLive(hDlg)) return 0;
  if (hDlg->dlgProc != nullptr) {
    // Cleared so that an answer left by an earlier message is not returned. A message the
    // procedure sends to its own dialog clears it too, so DWLP_MSGRESULT has to be set after such
    // calls.
    hDlg->msgResult = 0;
    const INT_PTR handled = hDlg->dlgProc(hDlg, msg, wParam, lParam);
    // The procedure may have destroyed the dialog, so its fields must not be read past this point.
    if (!IsLive(hDlg)) return handled;
    if (handled != 0) {
      // These answer through the procedure's result; the rest through DWLP_MSGRESULT.
      if (msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON) return handled;
      return hDlg->msgResult;
    }
    if (msg == WM_INITDIALOG) return FALSE;
  }
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE: PressEscape(hDlg); return 0;
    case DM_GETDEFID: {
      const int id = DefaultId(hDlg);
      // DC_HASDEFID in the high word tells a real answer from 0, which means no default: id 1
      // gives 0x534B0001.
      return id != 0 ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      hDlg->defId = static_cast<int>(wParam);
      RefreshPushButtons(hDlg);
      return TRUE;
    case WM_COMMAND: return 0;
    default: return DefWindowProcA(hDlg, msg, wParam, lParam);
  }
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL previous) {
  if (!IsLive(hDlg)) return nullptr;
  const auto& controls = hDlg->children;
  const int n = static_cast<int>(controls.size());
  if (n == 0) return nullptr;
  int start = previous ? 0 : n - 1;  // without a control: the first (or last) one in order
  for (int i = 0; i < n; ++i) {
    if (controls[static_cast<size_t>(i)] == hCtl) start = i;
  }
  for (int step = 1; step <= n; ++step) {
    // Adding n before the second remainder keeps the index from going negative: with 4 controls,
    // going back 3 from 1 gives -2, then 2. The last step comes back to the start, so a lone tab
    // stop is its own successor.
    const int i = ((previous ? start - step : start + step) % n + n) % n;
    if (TakesTab(controls[static_cast<size_t>(i)])) return controls[static_cast<size_t>(i)];
  }
  return nullptr;
}

BOOL EndDialog(HWND hDlg, INT_PTR result) {
  if (!IsLive(hDlg) || hDlg->kind != WindowKind::Dialog) return FALSE;
  hDlg->ended = true;
  hDlg->result = result;
  ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}
