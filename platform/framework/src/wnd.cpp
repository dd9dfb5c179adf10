// SPDX-License-Identifier: MIT
// CWnd: a window's object, its message routing through the message maps, and the handle maps.
#include <memory>
#include <type_traits>
#include <unordered_map>

#include "afx/wnd.h"

// Connects window handles to CWnd objects and routes their messages. SubclassWindow enters the
// object in the permanent map and installs AfxWndProc, which looks the object up and calls
// WindowProc; what the message maps leave unhandled goes on to the previous window procedure.
// Handles without an object of their own get a temporary wrapper from FromHandle. WM_NCDESTROY
// undoes the binding.
static_assert(std::is_same_v<decltype(&CWnd::AfxWndProc), WNDPROC>,
              "the window procedure must have the system's WNDPROC type, calling convention included");

namespace {

struct CurrentMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

CurrentMessage g_current;  // the message AfxWndProc is handling; Default() processes it

std::unordered_map<HWND, CWnd*>& PermanentMap() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

std::unordered_map<HWND, std::unique_ptr<CWnd>>& TemporaryMap() {
  static std::unordered_map<HWND, std::unique_ptr<CWnd>> map;
  return map;
}

// Handles can be reused, so a wrapper left from a destroyed window could pass for a new one.
// Pointers to the erased wrappers become invalid.
void ForgetTemporariesOfGoneWindows() {
  std::erase_if(TemporaryMap(), [](const auto& entry) { return !::IsWindow(entry.first); });
}

}  // namespace

CWnd::~CWnd() {
  if (m_hWnd != nullptr) {
    // The window may outlive its object, so it gets its old procedure back first.
    if (m_pfnSuper != nullptr) UnsubclassWindow();
    Detach();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  auto it = PermanentMap().find(hWnd);
  return it != PermanentMap().end() ? it->second : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  if (hWnd == nullptr) return nullptr;
  if (CWnd* permanent = FromHandlePermanent(hWnd)) return permanent;
  ForgetTemporariesOfGoneWindows();
  auto& temporary = TemporaryMap()[hWnd];
  if (temporary == nullptr) {
    temporary = std::make_unique<CWnd>();
    temporary->m_hWnd = hWnd;
  }
  return temporary.get();
}

BOOL CWnd::Attach(HWND hWnd) {
  // One object holds at most one window, and a window has at most one permanent object.
  if (hWnd == nullptr || m_hWnd != nullptr || FromHandlePermanent(hWnd) != nullptr) return FALSE;
  // Destroys the temporary wrapper, so pointers FromHandle gave out earlier for this window are no
  // longer valid.
  TemporaryMap().erase(hWnd);
  PermanentMap()[hWnd] = this;
  m_hWnd = hWnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hWnd = m_hWnd;
  if (hWnd != nullptr) {
    // A temporary wrapper has a handle but no entry here; the comparison keeps it from removing
    // another object's entry.
    if (auto it = PermanentMap().find(hWnd); it != PermanentMap().end() && it->second == this) PermanentMap().erase(it);
  }
  m_hWnd = nullptr;
  return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  // Attach comes before the procedure is replaced, because AfxWndProc finds the object through the
  // permanent map.
  if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
  m_pfnSuper =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  return TRUE;
}

HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper != nullptr && ::IsWindow(m_hWnd)) {
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  }
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::GetWindowText(CString& rString) const {
  std::string text(static_cast<size_t>(GetWindowTextLength()) + 1, '\0');
  const int n = ::GetWindowTextA(m_hWnd, text.data(), static_cast<int>(text.size()));
  // The length asked for beforehand may be larger than the text, so the count actually copied
  // decides.
  text.resize(static_cast<size_t>(n));
  rString = text.c_str();
}

BOOL CWnd::DestroyWindow() { return ::DestroyWindow(m_hWnd); }

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return dx.m_bFailed ? FALSE : TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::Default() { return DefWindowProc(g_current.message, g_current.wParam, g_current.lParam); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The earlier procedure must be called through CallWindowProcA, since the stored value may be a
  // special handle and not a plain address.
  if (m_pfnSuper != nullptr) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    // An unclaimed command returns FALSE, so WindowProc passes it to DefWindowProc; a claimed one
    // answers 0 whatever its handler returned.
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 0;
    return TRUE;
  }
  return DispatchMappedMessage(message, wParam, lParam, pResult);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  return DispatchMappedMessage(WM_COMMAND, wParam, lParam, nullptr);
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

void CWnd::OnPaint() { Default(); }

HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

void CWnd::PostNcDestroy() {}

void CWnd::OnNcDestroy() {
  // Unbinding first means m_hWnd is already null when PostNcDestroy runs, and the destructor then
  // has nothing left to undo.
  UnsubclassWindow();
  PostNcDestroy();
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = FromHandlePermanent(hWnd);
  if (pWnd == nullptr) return ::DefWindowProcA(hWnd, message, wParam, lParam);
  // A handler can send another message and re-enter this procedure. Restoring the outer message
  // afterwards lets its handler still call Default() with the right arguments.
  const CurrentMessage outer = g_current;
  g_current = {message, wParam, lParam};
  const LRESULT result = pWnd->WindowProc(message, wParam, lParam);
  g_current = outer;
  // The window is gone after this message: the object lets go of it.
  if (message == WM_NCDESTROY && FromHandlePermanent(hWnd) == pWnd) pWnd->OnNcDestroy();
  return result;
}
