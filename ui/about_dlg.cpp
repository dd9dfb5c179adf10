// SPDX-License-Identifier: MIT
#include "about_dlg.h"

#include "resource.h"

// Runs the IDD_ABOUTBOX template entirely on CDialog's behaviour: no controls are bound and the
// message map is empty.
CAboutDlg::CAboutDlg() : CDialog(static_cast<UINT>(IDD_ABOUTBOX)) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()
