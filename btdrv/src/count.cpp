// SPDX-License-Identifier: MIT
// BTDRV_CountCards: a channel of its own, one scan, and the channel closed again.
#include <cstdio>
#include <cstring>

#include "layer_internal.h"

using namespace btdrv;

DWORD BTDRV_CountCards(DWORD dwVendorId, DWORD dwDeviceId) {
  ClearErrorText();
  HANDLE hDevice = INVALID_HANDLE_VALUE;
  char szCall[64];
  // Built first because both failure paths trace it; two full 32-bit ids make 40 characters, which
  // fit.
  std::snprintf(szCall, sizeof szCall, "BTDRV_CountCards(0x%04X, 0x%04X)", static_cast<unsigned>(dwVendorId),
                static_cast<unsigned>(dwDeviceId));
  if (!OpenCheckedChannel(&hDevice)) {
    // Only a version refusal leaves a channel to close.
    if (hDevice != INVALID_HANDLE_VALUE) CloseHandle(hDevice);
    TraceFailure(szCall);
    return 0;
  }
  DRV_SCAN_REC scan;
  // A scan the driver leaves unanswered then counts as zero cards.
  std::memset(&scan, 0, sizeof scan);
  scan.dwVendorId = dwVendorId;
  scan.dwDeviceId = dwDeviceId;
  DriverCall(hDevice, DRV_CODE_FIND_CARDS, &scan, sizeof scan);
  CloseHandle(hDevice);
  const DWORD dwCards = ScanCount(scan);
  if (dwCards == 0) {
    // A failed open also returns 0; the stored text tells the two apart.
    SetErrorText(kMsgNoCardsFound);
    TraceFailure(szCall);
  }
  return dwCards;
}
