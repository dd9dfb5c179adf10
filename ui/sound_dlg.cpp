// SPDX-License-Identifier: MIT
#include "sound_dlg.h"

#include <new>

#include "about_dlg.h"
#include "card/card_control.h"
#include "chip_text.h"
#include "settings/ini_settings.h"
#include "resource.h"

CCardControl* g_pCardControl = nullptr;
CIniSettings* g_pSettings = nullptr;

CSoundDlg::CSoundDlg(CWnd* pParent)
    : CDialog(static_cast<UINT>(IDD_MAIN), pParent),
      m_strChip(""),
      m_hIcon(::LoadIconA(AfxFindResourceHandle(MAKEINTRESOURCE(IDR_MAINFRAME), RT_GROUP_ICON),
                          MAKEINTRESOURCE(IDR_MAINFRAME))) {}

// The members go in reverse order (m_strChip, m_cbCard, m_cbSource), then the base. The
// controller and the settings store outlive the dialog.
CSoundDlg::~CSoundDlg() = default;

void CSoundDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SOURCE, m_cbSource);
  DDX_Control(pDX, IDC_CARD, m_cbCard);
  DDX_Text(pDX, IDC_CHIPTYPE, m_strChip);
}

BEGIN_MESSAGE_MAP(CSoundDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDOK, OnSoundOn)
  ON_CBN_SELCHANGE(IDC_CARD, OnSelchangeCard)
  ON_CBN_SELCHANGE(IDC_SOURCE, OnSelchangeSource)
  ON_BN_CLICKED(IDC_MUTE, OnMute)
END_MESSAGE_MAP()

BOOL CSoundDlg::OnInitDialog() {
  // The controller probes the card as it is created.
  g_pCardControl = new (std::nothrow) CCardControl;
  if (g_pCardControl == nullptr) return FALSE;
  // Before the base initialisation, which writes the text into the chip line.
  m_strChip = ChipTypeText(g_pCardControl->m_nChipType);

  g_pSettings = new (std::nothrow) CIniSettings;
  if (g_pSettings == nullptr) return FALSE;
  // Taken as stored: a list refuses an index it has no entry for and shows no selection.
  m_nCard = g_pSettings->ReadCard();
  m_nInput = g_pSettings->ReadInput();

  // Fills the lists from the init data and binds them; they are empty and unbound before.
  CDialog::OnInitDialog();

  // CB_SETCURSEL sends no CBN_SELCHANGE, so the indexes keep the stored values.
  m_cbCard.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_nCard), 0);
  m_cbSource.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_nInput), 0);

  if (CMenu* pSysMenu = GetSystemMenu(FALSE); pSysMenu != nullptr) {
    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  return TRUE;  // the focus goes to the first tab stop, "Sound On"
}

void CSoundDlg::OnSysCommand(UINT nID, LPARAM) {
  // The low four bits belong to the system.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    Default();
  }
}

void CSoundDlg::OnPaint() {
  if (!IsIconic()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

  // Centred in the client area; C++ division truncates toward zero, so -1 / 2 is 0.
  const int cxIcon = GetSystemMetrics(SM_CXICON);
  const int cyIcon = GetSystemMetrics(SM_CYICON);
  CRect rect;
  GetClientRect(rect);
  const int x = (rect.Width() - cxIcon + 1) / 2;
  const int y = (rect.Height() - cyIcon + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CSoundDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// The handlers do nothing with an object OnInitDialog could not create.

void CSoundDlg::OnSoundOn() {
  if (g_pSettings == nullptr || g_pCardControl == nullptr) return;
  // Stored first, every time, then applied; the write results are not shown.
  g_pSettings->WriteCard(m_nCard);
  g_pSettings->WriteInput(m_nInput);
  g_pCardControl->SelectInput(m_nCard, m_nInput);
}

void CSoundDlg::OnSelchangeCard() { m_nCard = static_cast<int>(m_cbCard.SendMessage(CB_GETCURSEL, 0, 0)); }

void CSoundDlg::OnSelchangeSource() { m_nInput = static_cast<int>(m_cbSource.SendMessage(CB_GETCURSEL, 0, 0)); }

void CSoundDlg::OnMute() {
  if (g_pCardControl == nullptr) return;
  g_pCardControl->Mute(m_nCard, m_nInput);
}
