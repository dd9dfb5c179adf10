// SPDX-License-Identifier: MIT
// CDialog: what both halves share: construction, the owner, the dialog procedure, OnInitDialog,
// OK and Cancel. Running a dialog and finding its init data is each system's own
// (linux/dialog_linux.cpp, win32/dialog_win32.cpp).
#include <type_traits>

#include "afx/app.h"
#include "afx/wnd.h"
#include "dlginit.h"

static_assert(std::is_same_v<decltype(&CDialog::AfxDlgProc), DLGPROC>,
              "the dialog procedure must have the system's DLGPROC type, calling convention included");

namespace {

// Init data records carry the 16-bit Windows codes of the list messages.
constexpr WORD kLbAddString16 = 0x0401;
constexpr WORD kCbAddString16 = 0x0403;

UINT MessageOf(WORD stored) {
  switch (stored) {
    case kLbAddString16: return LB_ADDSTRING;
    case kCbAddString16: return CB_ADDSTRING;
    default: return stored;
  }
}

}  // namespace

void mx::framework::SendDlgInitRecord(HWND hDlg, WORD controlId, WORD message, const BYTE* data, std::size_t size) {
  HWND control = ::GetDlgItem(hDlg, controlId);
  if (control == nullptr || size == 0 || data[size - 1] != 0) return;
  ::SendMessageA(control, MessageOf(message), 0, reinterpret_cast<LPARAM>(data));
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
  if (IS_INTRESOURCE(lpszTemplateName)) {
    m_lpszTemplateName = lpszTemplateName;
  } else {
    m_strTemplateName = lpszTemplateName;
    m_lpszTemplateName = m_strTemplateName.c_str();
  }
}

CDialog::~CDialog() = default;

HWND CDialog::OwnerWindow() const {
  if (m_pParentWnd != nullptr) return m_pParentWnd->m_hWnd;
  // Without a parent of its own, a dialog belongs to the application's main window; there is
  // none while that window is not yet created, as for the main dialog itself.
  CWinApp* pApp = AfxGetApp();
  CWnd* pMainWnd = pApp != nullptr ? pApp->GetMainWnd() : nullptr;
  return pMainWnd != nullptr && pMainWnd != this ? pMainWnd->m_hWnd : nullptr;
}

INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* pDialog = reinterpret_cast<CDialog*>(lParam);
  // From here on the dialog's messages go through its message maps.
  pDialog->SubclassWindow(hWnd);
  return pDialog->OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
  if (!ExecuteThisDialogsInit()) {
    EndDialog(-1);
    return FALSE;
  }
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()
