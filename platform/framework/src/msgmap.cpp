// SPDX-License-Identifier: MIT
#include "afx/msgmap.h"

// Finds the handler for a message by searching the map from GetMessageMap and then each base map
// in turn, and calls it on this object. The first match wins, so an entry in a derived class hides
// one in its base. This root map holds only the terminating entry and no base, which ends the
// search.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, WPARAM wParam) const {
  const bool isCommand = message == WM_COMMAND;
  const UINT code = isCommand ? HIWORD(wParam) : 0u;
  const UINT id = isCommand ? LOWORD(wParam) : 0u;
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage != 0; ++entry) {
      if (entry->nMessage != message) continue;
      // The ends of the id range count: an entry for 10 to 12 takes 10, 11 and 12, but only with
      // the same notification code.
      if (isCommand && (entry->nCode != code || id < entry->nID || id > entry->nLastID)) continue;
      return entry;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::DispatchMappedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, wParam);
  // FALSE means that no entry matched; a handler that returns 0 still gives TRUE.
  if (entry == nullptr) return FALSE;
  LRESULT result = entry->pfn(this, wParam, lParam);
  if (pResult != nullptr) *pResult = result;
  return TRUE;
}
