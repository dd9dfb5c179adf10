// SPDX-License-Identifier: MIT
// CDialog on our Linux window layer: modal runs on templates it parses, the init data read from
// the program's embedded resources.
#include <cstdlib>

#include "afx/app.h"
#include "afx/wnd.h"
#include "dlginit.h"
#include "mx/window_system.h"

namespace {

// The display went away under the dialog: said as a display that cannot be opened is, and the
// run ends with the same status; the process's end frees the card.
[[noreturn]] void EndOnLostDisplay(const char* reason) {
  AfxReportWindowSystemFailure(reason);
  std::exit(AfxGetWindowSystemExitCode());
}

}  // namespace

BOOL CDialog::InitModalIndirect(const mx::user::DialogTemplate& dialogTemplate, CWnd* pParentWnd,
                                const std::vector<mx::user::DialogInitRecord>* pDialogInit) {
  m_lpDialogTemplate = &dialogTemplate;
  m_lpDialogInit = pDialogInit;
  if (pParentWnd != nullptr) m_pParentWnd = pParentWnd;
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  std::optional<mx::user::DialogTemplate> loaded;
  const mx::user::DialogTemplate* dialogTemplate = m_lpDialogTemplate;
  if (dialogTemplate == nullptr) {
    loaded = mx::user::FindDialogTemplate(m_lpszTemplateName);
    if (!loaded) return -1;
    dialogTemplate = &*loaded;
  }
  mx::user::OnWindowSystemLost(&EndOnLostDisplay);
  const INT_PTR result =
      mx::user::DialogBoxFromTemplate(*dialogTemplate, OwnerWindow(), &AfxDlgProc, reinterpret_cast<LPARAM>(this));
  if (result == -1 && !mx::user::WindowSystemError().empty()) {
    AfxReportWindowSystemFailure(mx::user::WindowSystemError().c_str());
  }
  return result;
}

BOOL CDialog::ExecuteDlgInit(const std::vector<mx::user::DialogInitRecord>& records) {
  for (const mx::user::DialogInitRecord& record : records) {
    mx::framework::SendDlgInitRecord(m_hWnd, record.controlId, record.message, record.data.data(), record.data.size());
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

BOOL CDialog::ExecuteThisDialogsInit() {
  if (m_lpDialogInit != nullptr) return ExecuteDlgInit(*m_lpDialogInit);
  if (m_lpDialogTemplate != nullptr) return TRUE;  // a template given without init data
  return ExecuteDlgInit(m_lpszTemplateName);
}
