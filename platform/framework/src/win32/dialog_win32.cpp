// SPDX-License-Identifier: MIT
// CDialog on the system's dialog manager: DialogBoxParamA on the template in the program's
// resources, with AfxDlgProc as its dialog procedure; the init data (type 240) is read from the
// same module and sent by the framework.
#include <cstring>
#include <string>
#include <vector>

#include "afx/app.h"
#include "afx/wnd.h"
#include "afxres.h"
#include "dlginit.h"

namespace {

// The system's text for an error code, without its line end.
std::string SystemMessage(DWORD code) {
  char text[256] = {};
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

INT_PTR CDialog::DoModal() {
  HINSTANCE hInstance = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
  // A template the program lacks is the program's fault, not the window system's.
  if (::FindResourceA(hInstance, m_lpszTemplateName, RT_DIALOG) == nullptr) return -1;
  ::SetLastError(0);
  const INT_PTR result =
      ::DialogBoxParamA(hInstance, m_lpszTemplateName, OwnerWindow(), &AfxDlgProc, reinterpret_cast<LPARAM>(this));
  if (result == -1) {
    const std::string reason = "cannot create the dialog: " + SystemMessage(::GetLastError());
    AfxReportWindowSystemFailure(reason.c_str());
  }
  return result;
}

namespace {

struct DlgInitRecord {
  WORD controlId = 0;
  WORD message = 0;
  const BYTE* data = nullptr;
  std::size_t size = 0;
};

// Records: control id (16 bits), message (16 bits), data length (32 bits), data; a control id
// of 0 ends the list. A record that runs past the end, or a missing end, makes the whole data
// malformed, and nothing of it is sent (as our Linux layer reads it).
bool ParseDlgInit(const BYTE* bytes, std::size_t size, std::vector<DlgInitRecord>& records) {
  std::size_t pos = 0;
  for (;;) {
    DlgInitRecord record;
    if (size - pos < 2) return false;
    std::memcpy(&record.controlId, bytes + pos, 2);
    if (record.controlId == 0) return true;
    if (size - pos < 8) return false;
    DWORD length = 0;
    std::memcpy(&record.message, bytes + pos + 2, 2);
    std::memcpy(&length, bytes + pos + 4, 4);
    pos += 8;
    if (length > size - pos) return false;
    record.data = bytes + pos;
    record.size = length;
    records.push_back(record);
    pos += length;
  }
}

}  // namespace

BOOL CDialog::ExecuteDlgInit(LPCSTR lpszResourceName) {
  if (lpszResourceName == nullptr) return TRUE;
  HINSTANCE hInstance = AfxFindResourceHandle(lpszResourceName, RT_DLGINIT);
  HRSRC hResource = ::FindResourceA(hInstance, lpszResourceName, RT_DLGINIT);
  if (hResource == nullptr) return TRUE;  // a dialog without init data
  HGLOBAL hData = ::LoadResource(hInstance, hResource);
  const auto* bytes = static_cast<const BYTE*>(hData != nullptr ? ::LockResource(hData) : nullptr);
  if (bytes == nullptr) return FALSE;
  std::vector<DlgInitRecord> records;
  if (!ParseDlgInit(bytes, ::SizeofResource(hInstance, hResource), records)) return FALSE;
  for (const DlgInitRecord& record : records)
    mx::framework::SendDlgInitRecord(m_hWnd, record.controlId, record.message, record.data, record.size);
  return TRUE;
}

BOOL CDialog::ExecuteThisDialogsInit() { return ExecuteDlgInit(m_lpszTemplateName); }
