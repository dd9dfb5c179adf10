// SPDX-License-Identifier: MIT
// A dialog on template 102 written as the program writes its dialogs, recording what its
// handlers and its data exchange see.
#pragma once

#include <afxwin.h>

#include <string>
#include <vector>

#include "dialog_fixtures.h"

namespace mx::test {

// Records the order of start-up and of user actions in plain members that a test reads after
// DoModal. CDialog::OnInitDialog runs the data exchange, which binds the two lists; only then can
// OnInitDialog select their first entries. From there the handlers append the current selections
// to the log, so second card and fourth source give "Mute 1 3".
class CRecordingDlg : public CDialog {
 public:
  explicit CRecordingDlg(CWnd* pParent = nullptr) : CDialog(102u, pParent) {}

  CComboBox m_cbSource;
  CComboBox m_cbCard;
  CString m_strChip = "BT 878";
  std::vector<std::string> log;
  int listCountsAtExchange[2] = {-1, -1};
  bool sourceBoundBeforeCard = false;
  UINT lastSysCommand = 0;
  INT_PTR nestedResult = 0;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_cbCard.SetCurSel(0);
    m_cbSource.SetCurSel(0);
    return TRUE;
  }

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    // Asks the window directly, because m_cbCard is not bound to it yet.
    listCountsAtExchange[0] = static_cast<int>(::SendMessageA(::GetDlgItem(m_hWnd, kIdCard), CB_GETCOUNT, 0, 0));
    listCountsAtExchange[1] = static_cast<int>(::SendMessageA(::GetDlgItem(m_hWnd, kIdSource), CB_GETCOUNT, 0, 0));
    DDX_Control(pDX, kIdSource, m_cbSource);
    // True only in the first exchange of a run; in a later one m_cbCard would already have its
    // window.
    sourceBoundBeforeCard = m_cbSource.m_hWnd != nullptr && m_cbCard.m_hWnd == nullptr;
    DDX_Control(pDX, kIdCard, m_cbCard);
    DDX_Text(pDX, kIdChipType, m_strChip);
  }

  void OnSysCommand(UINT nID, LPARAM lParam) {
    lastSysCommand = nID;
    // The system uses the low four bits of a system command itself, so they are masked off: 0x0012
    // still counts as 0x0010, while SC_CLOSE (0xF060) goes on to CDialog.
    if ((nID & 0xFFF0) == 0x0010) {
      CDialog about(100u);
      nestedResult = about.DoModal();
    } else {
      CDialog::OnSysCommand(nID, lParam);
    }
  }
  void OnSoundOn() {
    log.push_back("SoundOn " + std::to_string(m_cbCard.GetCurSel()) + " " + std::to_string(m_cbSource.GetCurSel()));
  }
  void OnSelchangeCard() { log.push_back("Card " + std::to_string(m_cbCard.GetCurSel())); }
  void OnSelchangeSource() { log.push_back("Source " + std::to_string(m_cbSource.GetCurSel())); }
  void OnMute() {
    log.push_back("Mute " + std::to_string(m_cbCard.GetCurSel()) + " " + std::to_string(m_cbSource.GetCurSel()));
  }

  DECLARE_MESSAGE_MAP()
};

}  // namespace mx::test
