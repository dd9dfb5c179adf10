// SPDX-License-Identifier: MIT
// ComboBox class: drop-down lists. Items keep the order they are added in unless the box has
// CBS_SORT; the selection is an index, -1 for none.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "window.h"

namespace mx::user {
namespace {

// Answers the messages of a drop-down list from the item texts and the one selected index kept on
// the window. Changes to either end in RefreshControl, which passes the new state to the backend,
// and the index follows its item when entries ahead of it come or go. A choice by the user arrives
// through ComboUserSelect or ComboKeyDown and tells the parent with CBN_SELCHANGE, while
// CB_SETCURSEL changes the selection without a notice.
int Count(HWND combo) { return static_cast<int>(combo->items.size()); }

// Case-insensitive order of the ANSI code page's letters, as the sorted list uses.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  // The casts to unsigned char are needed because tolower is undefined for negative values, which
  // bytes from 0x80 up are wherever char is signed.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

LRESULT Insert(HWND combo, int index, const char* text) {
  if (text == nullptr) return CB_ERR;
  // An index outside the list, such as -1, appends the text instead of failing.
  if (index < 0 || index > Count(combo)) index = Count(combo);
  combo->items.insert(combo->items.begin() + index, text);
  // Keeps the same item selected: with item 2 selected, inserting at 1 makes it 3. An empty
  // selection stays -1, since index is at least 0 here.
  if (combo->selection >= index) ++combo->selection;
  RefreshControl(combo);
  return index;
}

LRESULT Add(HWND combo, const char* text) {
  if (text == nullptr) return CB_ERR;
  if ((combo->style & CBS_SORT) == 0) return Insert(combo, Count(combo), text);
  const std::string item(text);
  // upper_bound places a text after those equal to it, so "b" added to a, B, c lands at index 2.
  // The search relies on the list being in this order already, and CB_INSERTSTRING inserts without
  // sorting.
  auto at = std::upper_bound(combo->items.begin(), combo->items.end(), item, LessIgnoringCase);
  return Insert(combo, static_cast<int>(at - combo->items.begin()), text);
}

LRESULT SetSelection(HWND combo, WPARAM wParam) {
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  const bool valid = index >= 0 && index < Count(combo);
  // An index the list does not hold clears the selection.
  combo->selection = valid ? index : -1;
  RefreshControl(combo);
  return valid ? index : CB_ERR;
}

// The message carries no buffer size, so the caller must provide room for the text and its closing
// zero: the CB_GETLBTEXTLEN answer plus one. With a null buffer the length is still returned.
LRESULT CopyItem(HWND combo, WPARAM wParam, LPARAM lParam) {
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  if (index < 0 || index >= Count(combo)) return CB_ERR;
  const std::string& item = combo->items[static_cast<size_t>(index)];
  if (char* out = reinterpret_cast<char*>(lParam); out != nullptr) std::memcpy(out, item.c_str(), item.size() + 1);
  return static_cast<LRESULT>(item.size());
}

LRESULT CopySelectedText(HWND combo, WPARAM size, LPARAM lParam) {
  char* out = reinterpret_cast<char*>(lParam);
  if (out == nullptr || size == 0) return 0;
  const std::string text = combo->selection >= 0 ? combo->items[static_cast<size_t>(combo->selection)] : "";
  // One byte is kept for the closing zero: a size of 5 cuts "Medium" to "Medi" and returns 4. The
  // early return for size 0 keeps the subtraction from wrapping around.
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

int NextStartingWith(HWND combo, UINT vk) {
  const int n = Count(combo);
  for (int step = 1; step <= n; ++step) {
    // The search starts after the selection and wraps, so pressing a letter again steps through
    // the items that begin with it. With 4 items and item 2 selected the order is 3, 0, 1, 2; with
    // none selected it starts at 0.
    const int i = ((combo->selection < 0 ? -1 : combo->selection) + step) % n;
    const std::string& item = combo->items[static_cast<size_t>(i)];
    if (!item.empty() && std::toupper(static_cast<unsigned char>(item[0])) == static_cast<int>(vk)) return i;
  }
  return combo->selection;
}

}  // namespace

// As wide as a vertical scroll bar, as the system draws it: 17 px at 96 dpi, growing with it.
int ComboBoxButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

LRESULT CALLBACK ComboBoxProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  switch (msg) {
    case CB_ADDSTRING: return Add(hWnd, text);
    case CB_INSERTSTRING: return Insert(hWnd, static_cast<int>(static_cast<INT_PTR>(wParam)), text);
    case CB_DELETESTRING: {
      const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (index < 0 || index >= Count(hWnd)) return CB_ERR;
      hWnd->items.erase(hWnd->items.begin() + index);
      // Deleting the selected item leaves none selected; deleting an earlier one shifts the index,
      // so removing 1 while 3 is selected leaves 2.
      if (hWnd->selection == index) hWnd->selection = -1;
      else if (hWnd->selection > index) --hWnd->selection;
      RefreshControl(hWnd);
      return Count(hWnd);
    }
    case CB_RESETCONTENT:
      hWnd->items.clear();
      hWnd->selection = -1;
      RefreshControl(hWnd);
      return CB_OKAY;
    case CB_GETCOUNT: return Count(hWnd);
    case CB_GETCURSEL: return hWnd->selection >= 0 ? hWnd->selection : CB_ERR;
    case CB_SETCURSEL: return SetSelection(hWnd, wParam);
    case CB_GETLBTEXT: return CopyItem(hWnd, wParam, lParam);
    case CB_GETLBTEXTLEN: {
      const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (index < 0 || index >= Count(hWnd)) return CB_ERR;
      return static_cast<LRESULT>(hWnd->items[static_cast<size_t>(index)].size());
    }
    case CB_SHOWDROPDOWN:
      if (wParam != 0) {
        if (Backend* backend = CurrentBackend();
            backend != nullptr && IsLive(hWnd->parent) && hWnd->parent->shownByBackend) {
          backend->DropDown(hWnd);
        }
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return FALSE;
    // A drop-down list shows the selected item; its text cannot be set.
    case WM_GETTEXT: return CopySelectedText(hWnd, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return hWnd->selection >= 0 ? static_cast<LRESULT>(hWnd->items[static_cast<size_t>(hWnd->selection)].size()) : 0;
    case WM_SETTEXT: return CB_ERR;
    default: return DefWindowProcA(hWnd, msg, wParam, lParam);
  }
}

void ComboUserSelect(HWND combo, int index) {
  // Picking the item that is already selected ends here, so the parent gets no CBN_SELCHANGE for
  // it.
  if (!IsLive(combo) || index < 0 || index >= Count(combo) || index == combo->selection) return;
  // Stored before the parent is told, so a handler that asks for CB_GETCURSEL gets the new index.
  combo->selection = index;
  RefreshControl(combo);
  SendMessageA(combo->parent, WM_COMMAND, MAKEWPARAM(combo->id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

bool ComboKeyDown(HWND combo, UINT vk, bool alt) {
  const int n = Count(combo);
  const int s = combo->selection;
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    return true;
  }
  int next = s;
  switch (vk) {
    case VK_DOWN:
    case VK_RIGHT: next = s < 0 ? 0 : std::min(s + 1, n - 1); break;
    case VK_UP:
    case VK_LEFT: next = s < 0 ? 0 : std::max(s - 1, 0); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    // Page Up and Page Down move eight items and stop at the ends: from 5, Page Up goes to 0.
    case VK_PRIOR: next = std::max((s < 0 ? 0 : s) - 8, 0); break;
    case VK_NEXT: next = std::min((s < 0 ? 0 : s) + 8, n - 1); break;
    default:
      if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        if (n > 0) next = NextStartingWith(combo, vk);
        break;
      }
      return false;
  }
  // In an empty list the limits above can yield -1, so nothing is selected, yet the key still
  // counts as handled.
  if (n > 0) ComboUserSelect(combo, next);
  return true;
}

}  // namespace mx::user
