// SPDX-License-Identifier: MIT
// Address spaces: which registered memory or I/O item each base-address register decodes.
#include <cstring>

#include "layer_internal.h"

using namespace btdrv;

namespace {

// Entries 0 to 5 are the six base-address registers, entry 6 the expansion ROM register.
DWORD ConfigOffsetOfSpace(DWORD j) { return j < 6 ? 0x10u + 4u * j : 0x30u; }

// The smallest power of two not below the size, minus 1; 31 one-bits at most.
DWORD SizeMask(DWORD dwBytes) {
  DWORD dwMask = 0;
  for (DWORD d = 1; d < dwBytes && d != 0x80000000u; d *= 2) dwMask = dwMask * 2 + 1;
  return dwMask;
}

// Bit 0 of a base-address register tells an I/O decoder (base in bits 2 and up) from a memory
// decoder (type and prefetch bits 1 to 3 below the base).
bool RegisterDecodes(DWORD dwRegister, const DRV_RESOURCE_ITEM& item) {
  if ((dwRegister & 1u) != 0) {
    return item.dwType == DRV_RES_IO && (dwRegister & ~3u) == item.I.IO.dwAddr;
  }
  return item.dwType == DRV_RES_MEMORY && (dwRegister & ~0xFu) == item.I.Mem.dwPhysicalAddr;
}

// Gives the item the first space not yet taken whose register decodes it, if there is one.
void MatchItem(BTDRV_CARD* pCard, DWORD i) {
  const DRV_RESOURCE_ITEM& item = pCard->cardReg.Card.Item[i];
  for (DWORD j = 0; j < BTDRV_SPACES; ++j) {
    BTDRV_ADDR_SPACE& space = pCard->addrSpace[j];
    if (space.fActive != 0) continue;
    if (!RegisterDecodes(BTDRV_ReadConfigDword(pCard, ConfigOffsetOfSpace(j)), item)) continue;
    space.fActive = 1;
    space.dwItemIndex = i;
    space.fIsMemory = item.dwType == DRV_RES_MEMORY ? 1u : 0u;
    space.dwSizeMask = SizeMask(item.dwType == DRV_RES_MEMORY ? item.I.Mem.dwBytes : item.I.IO.dwBytes);
    return;
  }
}

}  // namespace

BOOL BTDRV_FindAddressSpaces(BTDRV_HANDLE hCard) {
  if (hCard == nullptr) return FALSE;
  std::memset(&hCard->Int, 0, sizeof hCard->Int);
  hCard->hThread = nullptr;
  std::memset(&hCard->IntCmd, 0, sizeof hCard->IntCmd);
  hCard->pfnIntHandler = nullptr;
  std::memset(hCard->addrSpace, 0, sizeof hCard->addrSpace);

  const DRV_RESOURCE_LIST& list = hCard->cardReg.Card;
  for (DWORD i = 0; i < ItemCount(list); ++i) {
    const DRV_RESOURCE_ITEM& item = list.Item[i];
    switch (item.dwType) {
      case DRV_RES_INTERRUPT:
        if (hCard->Int.hInterrupt != 0) return FALSE;  // a card has one interrupt at most
        hCard->Int.hInterrupt = item.I.Int.hInterrupt;
        break;
      case DRV_RES_MEMORY:
      case DRV_RES_IO: MatchItem(hCard, i); break;
      default: break;
    }
  }
  if (hCard->fUseInt != 0 && hCard->Int.hInterrupt == 0) return FALSE;
  for (const BTDRV_ADDR_SPACE& space : hCard->addrSpace) {
    if (space.fActive != 0) return TRUE;
  }
  return FALSE;
}

BOOL BTDRV_IsSpaceActive(BTDRV_HANDLE hCard, DWORD dwAddrSpace) {
  if (hCard == nullptr || dwAddrSpace >= BTDRV_SPACES) return FALSE;
  return hCard->addrSpace[dwAddrSpace].fActive != 0 ? TRUE : FALSE;
}

const DRV_RESOURCE_ITEM* BTDRV_SpaceItem(BTDRV_HANDLE hCard, DWORD dwAddrSpace) {
  if (!BTDRV_IsSpaceActive(hCard, dwAddrSpace)) return nullptr;
  const DWORD i = hCard->addrSpace[dwAddrSpace].dwItemIndex;
  if (i >= ItemCount(hCard->cardReg.Card)) return nullptr;
  return &hCard->cardReg.Card.Item[i];
}
