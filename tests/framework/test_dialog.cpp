// SPDX-License-Identifier: MIT
#include "test_dialog.h"

namespace mx::test {

// Routes commands to the recording handlers; with IDOK mapped to OnSoundOn, CDialog's closing OnOK
// is not reached.
BEGIN_MESSAGE_MAP(CRecordingDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_BN_CLICKED(IDOK, OnSoundOn)
  ON_CBN_SELCHANGE(kIdCard, OnSelchangeCard)
  ON_CBN_SELCHANGE(kIdSource, OnSelchangeSource)
  ON_BN_CLICKED(kIdMute, OnMute)
END_MESSAGE_MAP()

}  // namespace mx::test
