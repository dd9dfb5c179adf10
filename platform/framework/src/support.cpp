// SPDX-License-Identifier: MIT
// The framework's small global services: menu objects, the resource module, window-system
// failure.
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "afx/app.h"
#include "afx/wnd.h"
#include "process_module.h"

namespace {

// Holds the exit status of a failed window system, 0 until the first failure is reported. The rest
// hands out one shared wrapper per live menu handle, reads list texts and names the program's own
// module as the source of resources.
int g_windowSystemExitCode = 0;

}  // namespace

CMenu* CMenu::FromHandle(HMENU hMenu) {
  static std::unordered_map<HMENU, std::unique_ptr<CMenu>> menus;
  if (hMenu == nullptr) return nullptr;
  // The system can reuse a destroyed menu's handle, so stale wrappers go first. A returned pointer
  // therefore lasts only until a call made after its menu is destroyed.
  std::erase_if(menus, [](const auto& entry) { return !::IsMenu(entry.first); });
  auto& menu = menus[hMenu];
  if (menu == nullptr) {
    menu = std::make_unique<CMenu>();
    menu->m_hMenu = hMenu;
  }
  return menu.get();
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  const int length = GetLBTextLen(nIndex);
  if (length < 0) {
    rString.Empty();
    return;
  }
  // The message also writes the terminating zero: a text of 5 characters needs 6 bytes.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(text.data()));
  rString = text.c_str();
}

HINSTANCE AfxFindResourceHandle(LPCSTR, LPCSTR) { return ::GetModuleHandleA(nullptr); }

HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandleA(nullptr); }

void AfxReportWindowSystemFailure(const char* reason) {
  // Only the first failure is printed and sets the status.
  if (g_windowSystemExitCode != 0) return;
  g_windowSystemExitCode = 2;
  // The application's default ExitInstance returns this as the process exit status.
  if (CWinApp* pApp = AfxGetApp()) pApp->m_nExitCode = g_windowSystemExitCode;
  std::fprintf(stderr, "%s: %s\n", mx::framework::ProcessFileName(), reason);
}

int AfxGetWindowSystemExitCode() { return g_windowSystemExitCode; }
