// SPDX-License-Identifier: MIT
// The window side of the framework: CWnd and its wrappers of windows, controls, menus and
// paint contexts, CDialog, and dialog data exchange. The wrappers are thin: each forwards to
// the window layer's call of the same name.
#pragma once

#include <optional>
#include <vector>

#include <windows.h>
#include <winuser.h>

#include "afx/msgmap.h"
#include "afx/string.h"
#if !defined(_WIN32)
#include "mx/dialog_template.h"
#endif

class CDataExchange;
class CMenu;

struct CRect : public RECT {
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator LPRECT() { return this; }         // NOLINT: converts as the framework's does
  operator LPCRECT() const { return this; }  // NOLINT
};

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  ~CWnd() override;

  HWND m_hWnd = nullptr;

  HWND GetSafeHwnd() const { return m_hWnd; }
  // The object attached to a window, or a temporary one that lives until the window goes.
  static CWnd* FromHandle(HWND hWnd);
  static CWnd* FromHandlePermanent(HWND hWnd);
  BOOL Attach(HWND hWnd);
  HWND Detach();
  // Attaches and routes the window's messages through this object's message maps.
  BOOL SubclassWindow(HWND hWnd);
  HWND UnsubclassWindow();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
  }
  CMenu* GetSystemMenu(BOOL bRevert) const;
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
  void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
  HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
  }
  HICON GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
  }
  void SetWindowText(LPCSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
  int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
  }
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL DestroyWindow();
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }

  // Runs DoDataExchange towards the controls (FALSE) or from them (TRUE).
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // Default processing of the message being handled.
  LRESULT Default();
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's own procedure (the one it had before subclassing), or the system's default.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  // Handlers whose default is the window's default processing.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();

  // The window procedure of every window a CWnd handles.
  static LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void PostNcDestroy();

  WNDPROC m_pfnSuper = nullptr;

 private:
  friend class CDataExchange;
  void OnNcDestroy();
};

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

#if !defined(_WIN32)
  // Runs the dialog on an already parsed template and init data instead of the resources
  // (our Linux window layer's form, for tests of dialogs that are not in the resources).
  BOOL InitModalIndirect(const mx::user::DialogTemplate& dialogTemplate, CWnd* pParentWnd = nullptr,
                         const std::vector<mx::user::DialogInitRecord>* pDialogInit = nullptr);
#endif

  // Shows the dialog modally; its result, or -1 when it cannot be shown.
  virtual INT_PTR DoModal();
  // Adds the init data to the controls, then UpdateData(FALSE); true puts the focus on the
  // first control with WS_TABSTOP.
  virtual BOOL OnInitDialog();
  void EndDialog(int nResult);
  // Sends each record of the init data resource `lpszResourceName` (type 240) to its control.
  BOOL ExecuteDlgInit(LPCSTR lpszResourceName);
#if !defined(_WIN32)
  BOOL ExecuteDlgInit(const std::vector<mx::user::DialogInitRecord>& records);
#endif

  // The dialog procedure of every dialog a CDialog runs: WM_INITDIALOG attaches the object,
  // after which the dialog's messages reach it through AfxWndProc.
  static INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  // The window that owns the dialog while it runs.
  HWND OwnerWindow() const;

  LPCSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;
#if !defined(_WIN32)
  const mx::user::DialogTemplate* m_lpDialogTemplate = nullptr;
  const std::vector<mx::user::DialogInitRecord>* m_lpDialogInit = nullptr;
#endif

 private:
  std::string m_strTemplateName;  // holds a text name for m_lpszTemplateName
  // The init data of this run: the template's resource (or, on Linux, what InitModalIndirect gave).
  BOOL ExecuteThisDialogsInit();

  DECLARE_MESSAGE_MAP()
};

class CComboBox : public CWnd {
 public:
  int AddString(LPCSTR lpszString) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)));
  }
  int InsertString(int nIndex, LPCSTR lpszString) {
    return static_cast<int>(
        SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszString)));
  }
  int DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex, 0)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT, 0, 0); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL, 0, 0)); }
  int SetCurSel(int nSelect) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nSelect), 0)); }
  int GetLBTextLen(int nIndex) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex), 0));
  }
  void GetLBText(int nIndex, CString& rString) const;
};

class CMenu : public CObject {
 public:
  HMENU m_hMenu = nullptr;

  // The object for a menu handle; the framework keeps it while the menu exists.
  static CMenu* FromHandle(HMENU hMenu);
  HMENU GetSafeHmenu() const { return m_hMenu; }
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr) {
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
  }
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  UINT GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
  int GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const {
    return ::GetMenuStringA(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
  }
};

class CDC : public CObject {
 public:
  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
  BOOL DrawIcon(POINT point, HICON hIcon) { return ::DrawIcon(m_hDC, point.x, point.y, hIcon); }
};

// One paint cycle: BeginPaint when constructed, EndPaint when destroyed.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->GetSafeHwnd()) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;
  ~CPaintDC() override { ::EndPaint(m_hWnd, &m_ps); }

  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

// One run of DoDataExchange: its direction and the dialog whose controls it moves data with.
class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  BOOL m_bFailed = FALSE;

  // The control's window; null (and the exchange marked failed) when the dialog has none.
  HWND PrepareCtrl(int nIDC);
  void Fail() { m_bFailed = TRUE; }
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

// The module that holds the program's resources; there is only the program itself.
HINSTANCE AfxFindResourceHandle(LPCSTR lpszName, LPCSTR lpszType);
HINSTANCE AfxGetResourceHandle();

// When a dialog cannot be shown because there is no usable display: the program ends with one
// line on stderr, "<program>: <reason>", and exit status 2. Reported once per process.
void AfxReportWindowSystemFailure(const char* reason);
// The exit status the window side asks for: 2 after a window-system failure, 0 otherwise.
int AfxGetWindowSystemExitCode();
