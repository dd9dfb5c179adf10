// SPDX-License-Identifier: MIT
#include "sound_app.h"

#include <new>
#include <string>

#include "card/card_control.h"
#include "card/card_profile.h"
#include "settings/ini_settings.h"
#include "sound_dlg.h"

namespace {

// The batch modes' objects are never deleted: the card stays open until the process ends.
// They are kept here so that they stay reachable for that time.
CCardControl* g_pBatchCard = nullptr;
CIniSettings* g_pBatchSettings = nullptr;

}  // namespace

CSoundApp theApp;

CSoundApp::CSoundApp() : CWinApp(nullptr) {}

CSoundApp::~CSoundApp() = default;

BEGIN_MESSAGE_MAP(CSoundApp, CWinApp)
  ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

BOOL CSoundApp::InitInstance() {
  Enable3dControls();

  const char chMode = m_lpCmdLine != nullptr ? m_lpCmdLine[0] : '\0';
  if (chMode == '0' || chMode == '1') {
    // Without memory for either object nothing is switched, and the exit status says so.
    g_pBatchCard = new (std::nothrow) CCardControl;
    g_pBatchSettings = g_pBatchCard != nullptr ? new (std::nothrow) CIniSettings : nullptr;
    if (g_pBatchSettings == nullptr) {
      m_nExitCode = 1;
      return FALSE;
    }

    // Defaults in place of a file that is there would switch a source nobody chose.
    if (!g_pBatchSettings->IsFileReadable()) {
      m_nExitCode = 1;
      return FALSE;
    }
    const int nCard = g_pBatchSettings->ReadCard();
    const int nInput = g_pBatchSettings->ReadInput();
    // A model with no row in the table switches nothing; ending with 0 would call that done.
    if (nCard < 0 || nCard >= CARD_PROFILE_COUNT) {
      const std::string line = "CSoundApp: Typ=" + std::to_string(nCard) + " in section Karte of " +
                               g_pBatchSettings->FileName() + " is no card model (0 to " +
                               std::to_string(CARD_PROFILE_COUNT - 1) +
                               "): choose one in the dialog; nothing switched\n";
      OutputDebugStringA(line.c_str());
      m_nExitCode = 1;
      return FALSE;
    }

    if (chMode == '0') g_pBatchCard->Mute(nCard, nInput);
    else g_pBatchCard->SelectInput(nCard, nInput);

    // Nothing was switched: scripts learn it from the exit status; nothing is printed.
    if (!g_pBatchCard->IsCardFound() || g_pBatchCard->WasRefused()) m_nExitCode = 1;
    return FALSE;
  }

  // Dialog mode: however the dialog ends, the run ends the same way. Without a display the
  // framework has said so on stderr and set the exit status.
  CSoundDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  return FALSE;
}
