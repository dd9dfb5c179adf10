// SPDX-License-Identifier: MIT
// Icons and the paint cycle.
#include <map>
#include <set>

#include "window.h"

using namespace mx::user;

namespace {

// Icons from resources are shared, as LoadIcon's are: one object per group, never destroyed.
std::map<WORD, std::unique_ptr<HICON__>>& SharedIcons() {
  static std::map<WORD, std::unique_ptr<HICON__>> icons;
  return icons;
}

std::set<HDC>& PaintContexts() {
  static std::set<HDC> contexts;
  return contexts;
}

}  // namespace

namespace mx::user {

const RgbaImage& IconImage(HICON icon, int side) {
  if (icon->big.width == side && icon->big.height == side) return icon->big;
  if (icon->small.width == side && icon->small.height == side) return icon->small;
  for (const RgbaImage& image : icon->sized) {
    if (image.width == side && image.height == side) return image;
  }
  // The group's image closest to the size is the sharpest source; a 64 px icon comes from 32.
  std::optional<RgbaImage> source;
  if (icon->groupId != 0) source = LoadGroupIcon(icon->groupId, side, side);
  icon->sized.push_back(ScaleImage(source ? *source : icon->big, side, side));
  return icon->sized.back();
}

}  // namespace mx::user

HICON LoadIconA(HINSTANCE hInstance, LPCSTR name) {
  // A null module asks for the system's predefined icons, which this system has none of; every
  // other module handle is the program, the only module a process has here.
  if (hInstance == nullptr || !IS_INTRESOURCE(name)) return nullptr;
  const WORD groupId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  auto& icons = SharedIcons();
  if (auto it = icons.find(groupId); it != icons.end()) return it->second.get();
  auto big = LoadGroupIcon(groupId, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  if (!big) return nullptr;
  auto icon = std::make_unique<HICON__>();
  icon->groupId = groupId;
  icon->big = std::move(*big);
  auto small = LoadGroupIcon(groupId, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  icon->small = small ? std::move(*small) : icon->big;
  HICON handle = icon.get();
  icons.emplace(groupId, std::move(icon));
  return handle;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
  if (!IsLive(hWnd) || ps == nullptr) return nullptr;
  HDC dc = new HDC__{hWnd};
  PaintContexts().insert(dc);
  ps->hdc = dc;
  ps->fErase = FALSE;
  GetClientRect(hWnd, &ps->rcPaint);
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps == nullptr || PaintContexts().erase(ps->hdc) == 0) return FALSE;
  delete ps->hdc;
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon) {
  if (PaintContexts().count(hdc) == 0 || hIcon == nullptr || !IsLive(hdc->window)) return FALSE;
  if (Backend* backend = CurrentBackend(); backend != nullptr) {
    // Drawn at the standard icon size, as DrawIcon draws on Windows.
    backend->DrawIcon(DialogOf(hdc->window), x, y, IconImage(hIcon, GetSystemMetrics(SM_CXICON)));
  }
  return TRUE;
}
