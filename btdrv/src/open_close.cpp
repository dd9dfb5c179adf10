// SPDX-License-Identifier: MIT
// BTDRV_Open and BTDRV_Close: find the card, register and lock it, match its address spaces;
// and undo all of it in the reverse order, a running interrupt first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layer_internal.h"

using namespace btdrv;

namespace {

// Registered interrupts are shared with other drivers when the handle wants them, and left out
// of the registration altogether when it does not.
void AdjustInterruptItems(DRV_RESOURCE_LIST& list, bool fUseInt) {
  for (DWORD i = 0; i < ItemCount(list); ++i) {
    DRV_RESOURCE_ITEM& item = list.Item[i];
    if (item.dwType != DRV_RES_INTERRUPT) continue;
    if (fUseInt) {
      item.fNotSharable = 0;
    } else {
      item.dwType = DRV_RES_NONE;
    }
  }
}

// The steps of open after the allocation; false with the message stored when one fails.
bool OpenCard(BTDRV_CARD* pCard, DWORD dwVendorId, DWORD dwDeviceId, DWORD nCardNum, DWORD dwOptions) {
  if (!OpenCheckedChannel(&pCard->hDevice)) return false;

  DRV_SCAN_REC scan;
  std::memset(&scan, 0, sizeof scan);
  scan.dwVendorId = dwVendorId;
  scan.dwDeviceId = dwDeviceId;
  DriverCall(pCard->hDevice, DRV_CODE_FIND_CARDS, &scan, sizeof scan);
  const DWORD dwCards = ScanCount(scan);
  if (dwCards == 0) {
    SetErrorText(kMsgCannotFindCard);
    return false;
  }
  if (dwCards <= nCardNum) {
    SetErrorText(kMsgCardOutOfRange);
    return false;
  }

  DRV_CARD_INFO_REC info;
  std::memset(&info, 0, sizeof info);
  info.pciSlot = scan.cardSlot[nCardNum];
  DriverCall(pCard->hDevice, DRV_CODE_GET_RESOURCES, &info, sizeof info);
  pCard->pciSlot = info.pciSlot;
  pCard->cardReg.Card = info.Card;
  pCard->cardReg.Card.dwItems = ItemCount(info.Card);  // the list holds no more

  pCard->fUseInt = (dwOptions & BTDRV_OPEN_USE_INT) != 0 ? 1u : 0u;
  AdjustInterruptItems(pCard->cardReg.Card, pCard->fUseInt != 0);

  pCard->cardReg.fCheckLockOnly = 0;
  DriverCall(pCard->hDevice, DRV_CODE_LOCK_CARD, &pCard->cardReg, sizeof pCard->cardReg);
  if (pCard->cardReg.hCard == 0) {
    SetErrorText(kMsgCannotLock);
    return false;
  }

  if (!BTDRV_FindAddressSpaces(pCard)) {
    SetErrorText(kMsgMissingItems);
    return false;
  }
  return true;
}

// Releases the registration if one was granted, closes the channel if it opened, frees the record.
void ReleaseAndFree(BTDRV_CARD* pCard) {
  if (pCard->cardReg.hCard != 0) {
    DriverCall(pCard->hDevice, DRV_CODE_RELEASE_CARD, &pCard->cardReg, sizeof pCard->cardReg);
  }
  if (pCard->hDevice != INVALID_HANDLE_VALUE) CloseHandle(pCard->hDevice);
  std::free(pCard);
}

}  // namespace

BOOL BTDRV_Open(BTDRV_HANDLE* phCard, DWORD dwVendorId, DWORD dwDeviceId, DWORD nCardNum, DWORD dwOptions) {
  auto* pCard = static_cast<BTDRV_CARD*>(std::calloc(1, sizeof(BTDRV_CARD)));
  ClearErrorText();
  if (pCard == nullptr) {
    SetErrorText(kMsgNotEnoughMemory);
    return FALSE;
  }
  if (!OpenCard(pCard, dwVendorId, dwDeviceId, nCardNum, dwOptions)) {
    ReleaseAndFree(pCard);
    char szCall[64];
    std::snprintf(szCall, sizeof szCall, "BTDRV_Open(0x%04X, 0x%04X, %u)", static_cast<unsigned>(dwVendorId),
                  static_cast<unsigned>(dwDeviceId), static_cast<unsigned>(nCardNum));
    TraceFailure(szCall);
    return FALSE;
  }
  *phCard = pCard;
  return TRUE;
}

void BTDRV_Close(BTDRV_HANDLE hCard) {
  if (hCard == nullptr) return;
  // The wait thread reads the handle: it has to end before the card is released and freed.
  if (BTDRV_InterruptEnabled(hCard)) BTDRV_DisableInterrupt(hCard);
  ReleaseAndFree(hCard);
}
