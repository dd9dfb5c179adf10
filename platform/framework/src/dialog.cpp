// CDialog: modal runs on a template from the program's resources, the init data, OK and Cancel.
#include <cstdio>
#include <cstring>

#include "afx/app.h"
#include "afx/wnd.h"
#include "mx/window_system.h"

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

BOOL CDialog::InitModalIndirect(const mx::user::DialogTemplate& dialogTemplate, CWnd* pParentWnd,
                                const std::vector<mx::user::DialogInitRecord>* pDialogInit) {
  m_lpDialogTemplate = &dialogTemplate;
  m_lpDialogInit = pDialogInit;
  if (pParentWnd != nullptr) m_pParentWnd = pParentWnd;
  return TRUE;
}

HWND CDialog::OwnerWindow() const {
  if (m_pParentWnd != nullptr) return m_pParentWnd->m_hWnd;
  // Without a parent of its own, a dialog belongs to the application's main window; there is
  // none while that window is not yet created, as for the main dialog itself.
  CWinApp* pApp = AfxGetApp();
  CWnd* pMainWnd = pApp != nullptr ? pApp->GetMainWnd() : nullptr;
  return pMainWnd != nullptr && pMainWnd != this ? pMainWnd->m_hWnd : nullptr;
}

INT_PTR CDialog::DoModal() {
  std::optional<mx::user::DialogTemplate> loaded;
  const mx::user::DialogTemplate* dialogTemplate = m_lpDialogTemplate;
  if (dialogTemplate == nullptr) {
    loaded = mx::user::FindDialogTemplate(m_lpszTemplateName);
    if (!loaded) return -1;
    dialogTemplate = &*loaded;
  }
  const INT_PTR result =
      mx::user::DialogBoxFromTemplate(*dialogTemplate, OwnerWindow(), &AfxDlgProc, reinterpret_cast<LPARAM>(this));
  if (result == -1 && !mx::user::WindowSystemError().empty()) {
    AfxReportWindowSystemFailure(mx::user::WindowSystemError().c_str());
  }
  return result;
}

INT_PTR CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* pDialog = reinterpret_cast<CDialog*>(lParam);
  // From here on the dialog's messages go through its message maps.
  pDialog->SubclassWindow(hWnd);
  return pDialog->OnInitDialog();
}

BOOL CDialog::ExecuteDlgInit(const std::vector<mx::user::DialogInitRecord>& records) {
  for (const mx::user::DialogInitRecord& record : records) {
    HWND control = ::GetDlgItem(m_hWnd, record.controlId);
    if (control == nullptr) continue;
    // The text is stored with its terminating zero; a record without one is not sent.
    if (record.data.empty() || record.data.back() != 0) continue;
    ::SendMessageA(control, MessageOf(record.message), 0, reinterpret_cast<LPARAM>(record.data.data()));
  }
  return TRUE;
}

BOOL CDialog::ExecuteDlgInit(LPCSTR lpszResourceName) {
  if (lpszResourceName == nullptr) return TRUE;
  auto bytes = mx::user::FindResourceData(mx::user::ResourceId::Number(mx::user::kRtDlgInit),
                                          mx::user::ResourceIdFromName(lpszResourceName));
  if (!bytes) return TRUE;  // a dialog without init data
  auto records = mx::user::ParseDialogInit(*bytes);
  if (!records) return FALSE;
  return ExecuteDlgInit(*records);
}

BOOL CDialog::OnInitDialog() {
  const BOOL initialised = m_lpDialogInit != nullptr ? ExecuteDlgInit(*m_lpDialogInit)
                           : m_lpDialogTemplate != nullptr ? TRUE
                                                           : ExecuteDlgInit(m_lpszTemplateName);
  if (!initialised) {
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
