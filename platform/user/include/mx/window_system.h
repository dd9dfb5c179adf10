// SPDX-License-Identifier: MIT
// Window-layer services beyond the Windows-shaped calls: creating dialogs from parsed templates,
// choosing the window system, and the user's input as the window system delivers it.
#pragma once

#include <optional>
#include <string>

#include <winuser.h>

#include "mx/backend.h"
#include "mx/dialog_template.h"

namespace mx::user {

// The font of a template's dialog and its base units: "MS Sans Serif" 8 pt, and any other face,
// is drawn in DejaVu Sans, 10 px at 96 dpi (base units 6 x 13, as on Windows at 96 dpi) and
// larger as the desktop's resolution is (20 px at 192 dpi); the base units are the font's own at
// that size, as Windows takes them from the dialog font at its system DPI.
struct DialogFont {
  int pixels = 10;
  int baseX = 6;
  int baseY = 13;
};
DialogFont DialogFontFor(const DialogTemplate& dialogTemplate, Backend& backend);

// A dialog and its controls from a template, as CreateDialogIndirectParam builds them:
// WM_INITDIALOG goes to `proc` with `param`; a true result puts the focus on the first
// WS_TABSTOP control. Null when the window system is unavailable (see WindowSystemError).
HWND CreateDialogFromTemplate(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM param);
// The modal form: the owner is disabled while the dialog runs. -1 when it cannot be created.
INT_PTR DialogBoxFromTemplate(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM param);
// Runs the modal loop of a created dialog until EndDialog; returns its result.
INT_PTR RunModalLoop(HWND dialog);

// A resource name as the calls take it (MAKEINTRESOURCE or text) as a resource id.
ResourceId ResourceIdFromName(LPCSTR name);
// The program's dialog template `name` (RT_DIALOG), parsed; nullopt when missing or malformed.
std::optional<DialogTemplate> FindDialogTemplate(LPCSTR name);

// Why the last window could not be created, e.g. "cannot open display: DISPLAY is not set";
// empty while the window system works.
const std::string& WindowSystemError();

// The window system to draw with. Unset (nullptr), the FLTK module is loaded when the first
// window is created. Tests put a HeadlessBackend in place.
void UseBackend(Backend* backend);

// Called when the window system goes away under the program's windows (the X server ended or
// the connection broke), with the reason ("lost the connection to display :5: ..."); it should
// end the process, since nothing can be drawn or read any more. Unset, or should it return, the
// process ends with status 2 after the reason on stderr.
void OnWindowSystemLost(void (*handler)(const char* reason));

// The user's input, as the window system delivers it to the window layer.
BackendHost& WindowInput();

}  // namespace mx::user
