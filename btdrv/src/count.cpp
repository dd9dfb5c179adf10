// BTDRV_CountCards: a channel of its own, one scan, and the channel closed again.
#include <cstring>

#include "layer_internal.h"

using namespace btdrv;

DWORD BTDRV_CountCards(DWORD dwVendorId, DWORD dwDeviceId) {
  ClearErrorText();
  HANDLE hDevice = INVALID_HANDLE_VALUE;
  if (!OpenCheckedChannel(&hDevice)) {
    if (hDevice != INVALID_HANDLE_VALUE) CloseHandle(hDevice);
    return 0;
  }
  DRV_SCAN_REC scan;
  std::memset(&scan, 0, sizeof scan);
  scan.dwVendorId = dwVendorId;
  scan.dwDeviceId = dwDeviceId;
  DriverCall(hDevice, DRV_CODE_FIND_CARDS, &scan, sizeof scan);
  CloseHandle(hDevice);
  const DWORD dwCards = ScanCount(scan);
  if (dwCards == 0) SetErrorText(kMsgNoCardsFound);
  return dwCards;
}
