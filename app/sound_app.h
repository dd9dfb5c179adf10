// SPDX-License-Identifier: MIT
// CSoundApp: the application. Its InitInstance picks the run mode from the first character of
// the command line: "0" mutes, "1" switches the stored source on, anything else is the dialog.
#pragma once

#include <afxwin.h>

class CSoundApp : public CWinApp {
 public:
  CSoundApp();
  ~CSoundApp() override;

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};
