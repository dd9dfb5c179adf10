// SPDX-License-Identifier: MIT
// CWinThread and CWinApp: the application object and its defaults.
#include "afx/app.h"

#include "afxres.h"

namespace {

// Constructing a CWinApp registers it here for AfxGetApp, so the object must exist before
// AfxWinMain asks for it; with the default InitInstance the run ends at once.
CWinApp* g_pApp = nullptr;

}  // namespace

CWnd* CWinThread::GetMainWnd() { return m_pMainWnd; }

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() { return ExitInstance(); }

int CWinThread::ExitInstance() { return m_nExitCode; }

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName) { g_pApp = this; }

CWinApp::~CWinApp() {
  // A later object may have taken the slot; destroying the earlier one must leave it alone.
  if (g_pApp == this) g_pApp = nullptr;
}

void CWinApp::OnHelp() {}

BOOL CWinApp::Enable3dControls() { return TRUE; }

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp* AfxGetApp() { return g_pApp; }
