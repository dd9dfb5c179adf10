// SPDX-License-Identifier: MIT
// The driver channel: opening it, checking the driver's version, one call per operation.
#include <cstring>

#include "layer_internal.h"

namespace btdrv {

bool OpenCheckedChannel(HANDLE* phDevice) {
  *phDevice = CreateFileA("\\\\.\\WINDRVR.vxd", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (*phDevice == INVALID_HANDLE_VALUE) {
    SetErrorText(kMsgCannotOpenDevice);
    return false;
  }
  DRV_VERSION_REC version;
  // DriverCall drops the call's result, so a failed query shows only as the zero left here:
  // version 0 is below 400 and is refused like an old driver.
  std::memset(&version, 0, sizeof version);
  DriverCall(*phDevice, DRV_CODE_GET_VERSION, &version, sizeof version);
  if (version.dwVersion < DRV_MIN_VERSION) {
    SetErrorText(kMsgIncorrectVersion);
    return false;
  }
  return true;
}

void DriverCall(HANDLE hDevice, DWORD dwCode, void* pRecord, DWORD dwSize) {
  DWORD dwReturned = 0;
  DeviceIoControl(hDevice, dwCode, pRecord, dwSize, nullptr, 0, &dwReturned, nullptr);
}

// Zero passes through unchanged, which callers take as no card found.
DWORD ScanCount(const DRV_SCAN_REC& scan) { return scan.dwCards < DRV_MAX_CARDS ? scan.dwCards : DRV_MAX_CARDS; }

// Caps the driver's count so that loops over Item stay inside the array: 25 reported items give
// 20, 7 give 7.
DWORD ItemCount(const DRV_RESOURCE_LIST& list) { return list.dwItems < DRV_MAX_ITEMS ? list.dwItems : DRV_MAX_ITEMS; }

}  // namespace btdrv
