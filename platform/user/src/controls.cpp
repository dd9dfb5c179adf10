// SPDX-License-Identifier: MIT
// What each control shows, as the backend is told: the view of a window's state.
#include "window.h"

namespace mx::user {
namespace {

// Turns the stored state of a control into the ControlView a backend draws from, and sends it on.
// RefreshControl builds a complete view through ViewOf after a change, but just while a backend
// shows the dialog; until then changes stay in the window's fields. Whether a button looks like
// the default depends on its dialog's focus and default id, not on the button alone.
int CurrentDefaultId(HWND dialog) {
  LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(def) == DC_HASDEFID ? static_cast<short>(LOWORD(def)) : 0;
}

bool ShowsAsDefault(HWND button) {
  HWND dialog = button->parent;
  if (!IsPushButton(button) || !IsLive(dialog)) return false;
  // While a push button has the focus it is the one Enter presses; otherwise the default one.
  if (IsPushButton(dialog->focus)) return dialog->focus == button;
  // The id is asked for with DM_GETDEFID, so a dialog procedure that answers the message itself
  // also decides which button looks like the default.
  return button->id == CurrentDefaultId(dialog);
}

TextAlign StaticAlign(DWORD style) {
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: return TextAlign::Center;
    case SS_RIGHT: return TextAlign::Right;
    default: return TextAlign::Left;
  }
}

}  // namespace

bool IsPushButton(HWND hWnd) {
  if (!IsLive(hWnd) || hWnd->kind != WindowKind::Button) return false;
  const DWORD type = hWnd->style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

ControlView ViewOf(HWND control) {
  ControlView view;
  view.x = control->rect.left;
  view.y = control->rect.top;
  view.width = control->rect.right - control->rect.left;
  view.height = control->rect.bottom - control->rect.top;
  view.enabled = (control->style & WS_DISABLED) == 0;
  view.visible = (control->style & WS_VISIBLE) != 0;
  view.text = AnsiToUtf8(control->text);
  switch (control->kind) {
    case WindowKind::Button:
      view.kind = (control->style & BS_TYPEMASK) == BS_GROUPBOX ? ControlKind::GroupBox : ControlKind::PushButton;
      view.isDefault = ShowsAsDefault(control);
      if (view.kind == ControlKind::PushButton && IsLive(control->parent)) {
        // Needs isDefault from above, because the default frame shifts the text: with a height of
        // 28 and a baseY of 16 the top is 6 for a plain button and 5 for the default one.
        view.textTop = PushButtonTextTop(view.height, control->parent->baseY, view.isDefault);
      }
      break;
    case WindowKind::Static:
      view.kind = ControlKind::Static;
      view.align = StaticAlign(control->style);
      view.noPrefix = (control->style & SS_NOPREFIX) != 0;
      view.sunken = (control->style & SS_SUNKEN) != 0;
      view.image = control->image;
      // An image takes the place of the text, so the backend gets one or the other.
      if (control->image != nullptr) view.text.clear();
      break;
    case WindowKind::ComboBox:
      view.kind = ControlKind::ComboBox;
      // An ampersand in an item is shown as it is, not taken as a mnemonic mark.
      view.noPrefix = true;
      view.droppedHeight = control->droppedHeight;
      view.buttonWidth = ComboBoxButtonWidth();
      view.selection = control->selection;
      view.items.reserve(control->items.size());
      for (const std::string& item : control->items) view.items.push_back(AnsiToUtf8(item));
      break;
    default: view.kind = ControlKind::Other; break;
  }
  return view;
}

void RefreshControl(HWND control) {
  if (!IsLive(control) || control->kind == WindowKind::Dialog) return;
  HWND dialog = control->parent;
  Backend* backend = CurrentBackend();
  if (backend == nullptr || !IsLive(dialog) || !dialog->shownByBackend) return;
  backend->UpdateControl(control, ViewOf(control));
}

// Moving the default changes two buttons, the one that loses the look and the one that gains it,
// so the push buttons are refreshed together.
void RefreshPushButtons(HWND dialog) {
  if (!IsLive(dialog)) return;
  for (HWND child : dialog->children) {
    if (IsPushButton(child)) RefreshControl(child);
  }
}

}  // namespace mx::user
