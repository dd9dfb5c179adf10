// SPDX-License-Identifier: MIT
// CSoundDlg: the main dialog. It shows the chip the card controller found, lets the user pick
// the card model and the source, stores and applies them ("Sound On") or mutes the card.
#pragma once

#include <afxwin.h>

class CCardControl;
class CIniSettings;

// Created by the main dialog's OnInitDialog and never deleted: the controller keeps the card
// open until the process ends. Null until then.
extern CCardControl* g_pCardControl;
extern CIniSettings* g_pSettings;

class CSoundDlg : public CDialog {
 public:
  explicit CSoundDlg(CWnd* pParent = nullptr);
  ~CSoundDlg() override;

  // Dialog data.
  int m_nCard = 0;   // card model index: position in IDC_CARD, row of the card profile table
  int m_nInput = 0;  // source index: position in IDC_SOURCE
  CComboBox m_cbSource;
  CComboBox m_cbCard;
  CString m_strChip;
  HICON m_hIcon;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnSoundOn();
  void OnSelchangeCard();
  void OnSelchangeSource();
  void OnMute();

  DECLARE_MESSAGE_MAP()
};
