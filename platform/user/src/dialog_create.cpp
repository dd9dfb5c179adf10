// SPDX-License-Identifier: MIT
// Dialogs from templates: dialog units to pixels, the controls in template order, placement.
#include <algorithm>
#include <cctype>

#include "mx/window_system.h"
#include "window.h"

namespace mx::user {
namespace {

// Builds a dialog window and its controls from a template, hands them to the backend and then lets
// the dialog procedure initialize them. The font comes first, because its base units turn the
// template's dialog units into pixels: 4 horizontal units are one baseX, 8 vertical ones one
// baseY. Positions, sizes and pictures are settled in the window objects before the backend is
// given any of them. The result is null when there is no backend or when the dialog is destroyed
// during WM_INITDIALOG.
RECT MapUnits(const HWND__& dialog, short x, short y, short cx, short cy) {
  // With baseX 6 and baseY 13, x 10 becomes 15 and y 16 becomes 26. Sizes are converted apart from
  // positions, so equal template sizes give equal pixel sizes wherever the control lies.
  const LONG left = MulDivRound(x, dialog.baseX, 4);
  const LONG top = MulDivRound(y, dialog.baseY, 8);
  return RECT{left, top, left + MulDivRound(cx, dialog.baseX, 4), top + MulDivRound(cy, dialog.baseY, 8)};
}

bool ClassNamed(const ResourceId& windowClass, WORD atom, const char* name) {
  if (windowClass.isNumber) return windowClass.number == atom;
  const std::u16string& text = windowClass.text;
  const size_t length = std::char_traits<char>::length(name);
  if (text.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    // The template's letters are folded to upper case, so name must be given in upper case. The
    // 0x7F test comes first because toupper takes no value beyond unsigned char.
    if (text[i] > 0x7F || std::toupper(static_cast<int>(text[i])) != name[i]) return false;
  }
  return true;
}

WindowKind KindOf(const ResourceId& windowClass) {
  if (ClassNamed(windowClass, kClassButton, "BUTTON")) return WindowKind::Button;
  if (ClassNamed(windowClass, kClassStatic, "STATIC")) return WindowKind::Static;
  if (ClassNamed(windowClass, kClassComboBox, "COMBOBOX")) return WindowKind::ComboBox;
  return WindowKind::Other;
}

WNDPROC ProcOf(WindowKind kind) {
  switch (kind) {
    case WindowKind::Button: return &ButtonProc;
    case WindowKind::Static: return &StaticProc;
    case WindowKind::ComboBox: return &ComboBoxProc;
    default: return &DefWindowProcA;
  }
}

// A picture static shows its resource and takes the picture's size, as on Windows. Pictures are
// drawn for 96 dpi; on a desktop of more they grow with it, as the dialog's font does.
void LoadPicture(HWND control, WORD resourceId) {
  const DWORD type = control->style & SS_TYPEMASK;
  std::optional<RgbaImage> image;
  if (type == SS_BITMAP) {
    if (auto dib = FindResourceData(ResourceId::Number(kRtBitmap), ResourceId::Number(resourceId))) {
      if ((image = DecodeDib(*dib))) {
        image = ScaleImage(*image, ForDpi(image->width), ForDpi(image->height));
      }
    }
  } else if (type == SS_ICON) {
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    if ((image = LoadGroupIcon(resourceId, cx, cy))) image = ScaleImage(*image, cx, cy);
  }
  if (!image || image->width == 0) return;
  // With SS_CENTERIMAGE the control keeps the template's rectangle whatever the picture's size.
  if ((control->style & SS_CENTERIMAGE) == 0) {
    control->rect.right = control->rect.left + image->width;
    control->rect.bottom = control->rect.top + image->height;
  }
  control->image = std::make_shared<const RgbaImage>(std::move(*image));
}

void CreateControl(HWND dialog, const DialogItemTemplate& item, bool extended) {
  const WindowKind kind = KindOf(item.windowClass);
  HWND control = NewWindow(kind, dialog);
  // A plain template holds 16-bit ids, so its -1 (IDC_STATIC) reads 0xFFFF.
  control->id = extended ? static_cast<int>(item.id) : static_cast<short>(static_cast<WORD>(item.id));
  control->style = item.style;
  control->exStyle = item.exStyle;
  control->rect = MapUnits(*dialog, item.x, item.y, item.cx, item.cy);
  control->wndProc = ProcOf(kind);
  if (!item.title.isNumber) control->text = Utf16ToAnsi(item.title.text);
  if (kind == WindowKind::Static && item.title.isNumber) LoadPicture(control, item.title.number);
  if (kind == WindowKind::ComboBox) {
    // The template's height includes the dropped-down list; closed, the box is one line high.
    control->droppedHeight = control->rect.bottom - control->rect.top;
    // droppedHeight is taken above, before bottom is overwritten. With baseY 13 at 96 dpi the
    // closed box is 21 pixels high.
    control->rect.bottom = control->rect.top + dialog->baseY + ForDpi(8);
  }
  // Template order becomes the order of children, which Tab follows.
  dialog->children.push_back(control);
}

void Place(HWND dialog, const DialogTemplate& t, HWND owner, Backend& backend) {
  const LONG width = MulDivRound(t.cx, dialog->baseX, 4);
  const LONG height = MulDivRound(t.cy, dialog->baseY, 8);
  RECT area{0, 0, backend.ScreenWidth(), backend.ScreenHeight()};
  if (IsLive(owner)) area = owner->rect;
  LONG left, top;
  if ((t.style & DS_CENTER) != 0 || (t.x == 0 && t.y == 0)) {
    // A template left at 0,0 is centred over its owner, or on the screen without one.
    left = area.left + (area.right - area.left - width) / 2;
    top = area.top + (area.bottom - area.top - height) / 2;
    // On a screen of 1920 by 1080 a dialog of 400 by 300 lands at 760, 390. One larger than its
    // owner could start left of or above the screen, hence the limit at 0.
    left = std::max(left, 0);
    top = std::max(top, 0);
  } else {
    // A template position counts from the owner's corner, not the screen's, when there is an
    // owner.
    left = area.left + MulDivRound(t.x, dialog->baseX, 4);
    top = area.top + MulDivRound(t.y, dialog->baseY, 8);
  }
  dialog->rect = RECT{left, top, left + width, top + height};
}

}  // namespace

DialogFont DialogFontFor(const DialogTemplate& dialogTemplate, Backend& backend) {
  // DejaVu Sans 10 px stands for "MS Sans Serif" 8 pt at 96 dpi; other sizes and resolutions
  // scale from it, and the base units are the font's own at that size.
  const bool ownSize = (dialogTemplate.style & DS_SETFONT) != 0 && dialogTemplate.pointSize != 0;
  const int points = ownSize ? dialogTemplate.pointSize : 8;
  DialogFont font;
  // 8 points at 96 dpi give 80 * 96 / 768 = 10 pixels, and 12 points give 15. The lower limits of
  // 1 here and below keep a size or base unit from being zero.
  font.pixels = std::max(1, MulDivRound(points * 10, backend.Dpi(), 8 * kDefaultDpi));
  const FontUnits units = backend.MeasureDialogFont(font.pixels);
  font.baseX = std::max(1, units.baseX);
  font.baseY = std::max(1, units.baseY);
  return font;
}

HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  Backend* backend = AcquireBackend();
  if (backend == nullptr) return nullptr;
  const DialogFont font = DialogFontFor(t, *backend);
  HWND dialog = NewWindow(WindowKind::Dialog, IsLive(owner) ? owner : nullptr);
  dialog->style = t.style & ~WS_VISIBLE;  // shown after WM_INITDIALOG
  dialog->exStyle = t.exStyle;
  dialog->text = Utf16ToAnsi(t.title);
  dialog->wndProc = &DefDlgProcA;
  dialog->dlgProc = proc;
  dialog->baseX = font.baseX;
  dialog->baseY = font.baseY;
  dialog->fontPixels = font.pixels;
  Place(dialog, t, dialog->parent, *backend);
  if ((t.style & WS_SYSMENU) != 0) dialog->systemMenu = NewSystemMenu(dialog);
  for (const DialogItemTemplate& item : t.items) CreateControl(dialog, item, t.extended);

  DialogView view;
  view.title = AnsiToUtf8(dialog->text);
  view.x = dialog->rect.left;
  view.y = dialog->rect.top;
  view.width = dialog->rect.right - dialog->rect.left;
  view.height = dialog->rect.bottom - dialog->rect.top;
  view.fontPixels = font.pixels;
  view.minimizeBox = (t.style & WS_MINIMIZEBOX) != 0;
  backend->CreateDialogWindow(dialog, view);
  for (HWND control : dialog->children) backend->AddControl(dialog, control, ViewOf(control));
  // Set only after the controls are added: until then RefreshControl sends no updates, so the
  // backend gets none for a control it does not know.
  dialog->shownByBackend = true;

  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  // The procedure gets the control that would take the focus; a result of 0 means by convention
  // that it has set the focus itself.
  const LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsLive(dialog)) return nullptr;
  if (setFocus != 0) {
    first = GetNextDlgTabItem(dialog, nullptr, FALSE);  // the init may have changed the controls
    if (first != nullptr) SetFocus(first);
  }
  RefreshPushButtons(dialog);
  // The procedure may have called EndDialog already; such a dialog must not appear.
  if ((t.style & WS_VISIBLE) != 0 && !dialog->ended) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

}  // namespace mx::user

using namespace mx::user;

BOOL MapDialogRect(HWND hDlg, LPRECT rect) {
  if (!IsLive(hDlg) || hDlg->kind != WindowKind::Dialog || rect == nullptr) return FALSE;
  // Each edge is converted as a coordinate of its own, so rounding can make a width differ by a
  // pixel from what MapUnits gives for the same size.
  rect->left = MulDivRound(rect->left, hDlg->baseX, 4);
  rect->right = MulDivRound(rect->right, hDlg->baseX, 4);
  rect->top = MulDivRound(rect->top, hDlg->baseY, 8);
  rect->bottom = MulDivRound(rect->bottom, hDlg->baseY, 8);
  return TRUE;
}
