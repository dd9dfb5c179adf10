// SPDX-License-Identifier: MIT
// 32-bit access to the card's PCI configuration space, through the driver.
#include <cstdint>
#include <cstring>

#include "layer_internal.h"

using namespace btdrv;

namespace {

// The record carries a pointer to a 32-bit value; DWORD is 32 bits wide but, on Windows, not the
// same type as std::uint32_t, so the value goes through one of the record's own type.
void ConfigAccess(BTDRV_HANDLE hCard, DWORD dwOffset, std::uint32_t* pdwValue, bool fRead) {
  DRV_CONFIG_REC config;
  std::memset(&config, 0, sizeof config);
  config.pciSlot = hCard->pciSlot;
  config.pBuffer = pdwValue;
  config.dwOffset = dwOffset;
  config.dwBytes = 4;
  config.fIsRead = fRead ? 1u : 0u;
  DriverCall(hCard->hDevice, DRV_CODE_CONFIG_ACCESS, &config, sizeof config);
}

}  // namespace

DWORD BTDRV_ReadConfigDword(BTDRV_HANDLE hCard, DWORD dwOffset) {
  std::uint32_t dwValue = 0xFFFFFFFFu;  // what a read the driver did not carry out gives
  if (hCard != nullptr) ConfigAccess(hCard, dwOffset, &dwValue, true);
  return dwValue;
}

void BTDRV_WriteConfigDword(BTDRV_HANDLE hCard, DWORD dwOffset, DWORD dwData) {
  std::uint32_t dwValue = dwData;
  if (hCard != nullptr) ConfigAccess(hCard, dwOffset, &dwValue, false);
}
