// SPDX-License-Identifier: MIT
// The application object: CWinThread, CWinApp, AfxGetApp and the entry routine AfxWinMain.
// This side of the framework needs no window system; CWnd comes from the window side.
#pragma once

#include <windows.h>
#include <winuser.h>

#include "afx/msgmap.h"

class CWnd;

class CWinThread : public CCmdTarget {
 public:
  CWinThread() = default;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;
  ~CWinThread() override = default;

  // The thread's main window; the program sets it, the framework only reports it.
  CWnd* m_pMainWnd = nullptr;

  // The process exit status: our stand-in for the code a quit message carries. The default
  // ExitInstance returns it; a run that has something to report sets it before InitInstance
  // returns (a batch mode without a card sets 1; AfxReportWindowSystemFailure sets 2).
  int m_nExitCode = 0;

  virtual CWnd* GetMainWnd();

  // Called once by AfxWinMain; false ends the run without a message loop.
  virtual BOOL InitInstance();
  // Runs the thread after a successful InitInstance. The application side has no message loop
  // of its own, so the default ends the run at once.
  virtual int Run();
  // The last call of a run; its result is the process exit status.
  virtual int ExitInstance();
};

class CWinApp : public CWinThread {
 public:
  // A null name takes the framework's default, the program's file name without its directory.
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;

  LPCSTR m_pszAppName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  // The command line after the program name and the blanks behind it, as AfxWinMain got it.
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = 0;

  // The default help handler: this framework has no help system, so the command is accepted
  // and nothing is shown.
  void OnHelp();

 protected:
  // Dialogs and controls are always drawn three-dimensionally by our window system, so there
  // is nothing to switch on; kept for programs written against the Windows framework.
  BOOL Enable3dControls();

  DECLARE_MESSAGE_MAP()
};

// The one application object of the process, or null before it is constructed.
CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();

// The framework's entry: completes the application object's start-up, calls InitInstance and
// returns the process exit status. lpCmdLine is the command line without the program name.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
