// SPDX-License-Identifier: MIT
// AfxWinMain: the framework's half of the process start.
#include "afx/app.h"
#include "program_title.h"

int AfxWinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR lpCmdLine, int nCmdShow) {
  CWinApp* pApp = AfxGetApp();
  if (pApp == nullptr) return -1;  // the program defines no application object

  pApp->m_hInstance = hInstance;
  pApp->m_lpCmdLine = lpCmdLine;
  pApp->m_nCmdShow = nCmdShow;
  if (pApp->m_pszAppName == nullptr) pApp->m_pszAppName = mx::framework::GetProgramTitle();

  if (!pApp->InitInstance()) {
    // Whatever InitInstance made the main window lived on its stack and is gone by now.
    pApp->m_pMainWnd = nullptr;
    return pApp->ExitInstance();
  }
  return pApp->Run();
}
