// SPDX-License-Identifier: MIT
// CAboutDlg: the About box, opened from the main dialog's system menu.
#pragma once

#include <afxwin.h>

class CAboutDlg : public CDialog {
 public:
  // No parent of its own: the framework gives it the application's main window as owner.
  CAboutDlg();
  ~CAboutDlg() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  DECLARE_MESSAGE_MAP()
};
