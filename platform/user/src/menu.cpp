// SPDX-License-Identifier: MIT
// Menus: the system menu of a dialog and the calls that read and extend it. X11 has no system
// menu an application can extend, so it shows as a popup on the dialog.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "window.h"

namespace mx::user {
namespace {

// Keeps the menu objects in one table that owns them, keyed by their own address, so a handle is
// checked by lookup before it is dereferenced. NewSystemMenu adds a menu with the standard
// entries, AppendMenuA extends it, and DestroyMenuObject frees it, after which its handle is
// refused. TrackSystemMenu shows the entries through the backend and sends the chosen command to
// the dialog as WM_SYSCOMMAND.
std::unordered_map<HMENU, std::unique_ptr<HMENU__>>& Menus() {
  static std::unordered_map<HMENU, std::unique_ptr<HMENU__>> menus;
  return menus;
}

bool IsLiveMenu(HMENU hMenu) { return hMenu != nullptr && Menus().count(hMenu) != 0; }

void FillStandard(HMENU menu, HWND hWnd) {
  // Clearing first lets a revert drop the entries a program has appended.
  menu->items.clear();
  // The standard entries a dialog's system menu offers here, in the system's German.
  if ((hWnd->style & WS_MINIMIZEBOX) != 0) {
    menu->items.push_back({MF_STRING, SC_MINIMIZE, "Mi&nimieren"});
    menu->items.push_back({MF_SEPARATOR, 0, ""});
  }
  // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the "e"
  // of "en" would become part of \xDF.
  menu->items.push_back({MF_STRING, SC_CLOSE,
                         "&Schlie\xDF"
                         "en"});
}

const HMENU__::Item* ItemOf(HMENU hMenu, UINT item, UINT flags) {
  if (!IsLiveMenu(hMenu)) return nullptr;
  const auto& items = hMenu->items;
  // A position can reach a separator, while a search by id skips them. The returned pointer holds
  // only until the item list changes.
  if ((flags & MF_BYPOSITION) != 0) return item < items.size() ? &items[item] : nullptr;
  auto it = std::find_if(items.begin(), items.end(),
                         [item](const HMENU__::Item& i) { return (i.flags & MF_SEPARATOR) == 0 && i.id == item; });
  return it != items.end() ? &*it : nullptr;
}

}  // namespace

HMENU NewSystemMenu(HWND hWnd) {
  auto menu = std::make_unique<HMENU__>();
  HMENU handle = menu.get();
  FillStandard(handle, hWnd);
  // Moving the unique_ptr leaves the object where it is, so the handle taken above stays valid as
  // the key.
  Menus().emplace(handle, std::move(menu));
  return handle;
}

void DestroyMenuObject(HMENU hMenu) { Menus().erase(hMenu); }

void TrackSystemMenu(HWND dialog, int x, int y) {
  Backend* backend = CurrentBackend();
  if (!IsLive(dialog) || !IsLiveMenu(dialog->systemMenu) || backend == nullptr) return;
  std::vector<MenuEntryView> entries;
  for (const HMENU__::Item& item : dialog->systemMenu->items) {
    MenuEntryView entry;
    entry.separator = (item.flags & MF_SEPARATOR) != 0;
    entry.enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
    entry.command = item.id;
    entry.text = AnsiToUtf8(item.text);
    entries.push_back(std::move(entry));
  }
  const UINT_PTR command = backend->TrackPopupMenu(dialog, entries, x, y);
  // A result of 0 sends nothing. The dialog is checked again because it may have been destroyed
  // while the popup was open.
  if (command != 0 && IsLive(dialog)) {
    SendMessageA(dialog, WM_SYSCOMMAND, command, MAKELPARAM(x, y));
  }
}

}  // namespace mx::user

using namespace mx::user;

HMENU GetSystemMenu(HWND hWnd, BOOL revert) {
  if (!IsLive(hWnd) || !IsLiveMenu(hWnd->systemMenu)) return nullptr;
  if (revert != FALSE) {
    // The menu is refilled in place, so a handle the program already holds stays valid.
    FillStandard(hWnd->systemMenu, hWnd);
    return nullptr;
  }
  return hWnd->systemMenu;
}

BOOL AppendMenuA(HMENU hMenu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem) {
  if (!IsLiveMenu(hMenu) || (flags & MF_POPUP) != 0) return FALSE;
  if ((flags & MF_SEPARATOR) != 0) {
    hMenu->items.push_back({flags, idNewItem, ""});
    return TRUE;
  }
  if (newItem == nullptr) return FALSE;
  hMenu->items.push_back({flags, idNewItem, newItem});
  return TRUE;
}

int GetMenuItemCount(HMENU hMenu) { return IsLiveMenu(hMenu) ? static_cast<int>(hMenu->items.size()) : -1; }

UINT GetMenuItemID(HMENU hMenu, int pos) {
  if (!IsLiveMenu(hMenu) || pos < 0 || static_cast<size_t>(pos) >= hMenu->items.size()) return static_cast<UINT>(-1);
  const HMENU__::Item& item = hMenu->items[static_cast<size_t>(pos)];
  // A separator reports 0 whatever id it was appended with; -1 is kept for a bad menu or position.
  return (item.flags & MF_SEPARATOR) != 0 ? 0u : static_cast<UINT>(item.id);
}

UINT GetMenuState(HMENU hMenu, UINT item, UINT flags) {
  const HMENU__::Item* found = ItemOf(hMenu, item, flags);
  return found != nullptr ? found->flags : static_cast<UINT>(-1);
}

int GetMenuStringA(HMENU hMenu, UINT item, LPSTR buffer, int size, UINT flags) {
  const HMENU__::Item* found = ItemOf(hMenu, item, flags);
  if (found == nullptr) return 0;
  if (buffer == nullptr || size <= 0) return static_cast<int>(found->text.size());
  // One byte is kept for the terminator: "Mi&nimieren" with size 5 gives "Mi&n" and returns 4.
  const size_t n = std::min(found->text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, found->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

BOOL IsMenu(HMENU hMenu) { return IsLiveMenu(hMenu) ? TRUE : FALSE; }
