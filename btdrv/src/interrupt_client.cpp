// SPDX-License-Identifier: MIT
// The interrupt service: the driver performs one command at each interrupt of the card, and a
// wait thread per handle calls the client's handler with the driver's counts.
#include <cstring>

#include "layer_internal.h"

using namespace btdrv;

namespace {

// Requested stack of the wait thread; the platform raises it to its own minimum where larger.
constexpr SIZE_T kWaitThreadStack = 4096;

// At each interrupt the driver writes the 32-bit value 0 to offset 0 of address space 0.
void BuildInterruptCommand(BTDRV_CARD* pCard, const DRV_RESOURCE_ITEM& item) {
  std::memset(&pCard->IntCmd, 0, sizeof pCard->IntCmd);
  if (pCard->addrSpace[0].fIsMemory != 0) {
    pCard->IntCmd.cmdTrans = DRV_CMD_MEM_WRITE_DWORD_VALUE;
    pCard->IntCmd.dwPort = item.I.Mem.dwTransAddr;
  } else {
    pCard->IntCmd.cmdTrans = DRV_CMD_IO_WRITE_DWORD_VALUE;
    pCard->IntCmd.dwPort = item.I.IO.dwAddr;
  }
  pCard->IntCmd.Data = 0;
}

}  // namespace

BOOL BTDRV_InterruptEnabled(BTDRV_HANDLE hCard) {
  return hCard != nullptr && hCard->fUseInt != 0 && hCard->hThread != nullptr ? TRUE : FALSE;
}

BOOL BTDRV_EnableInterrupt(BTDRV_HANDLE hCard, BTDRV_INT_HANDLER pfnHandler) {
  if (hCard == nullptr || hCard->fUseInt == 0 || hCard->hThread != nullptr) return FALSE;
  const DRV_RESOURCE_ITEM* pItem = BTDRV_SpaceItem(hCard, 0);
  if (pItem == nullptr) return FALSE;  // the command needs space 0

  BuildInterruptCommand(hCard, *pItem);
  hCard->Int.dwCmds = 1;
  hCard->Int.Cmd = &hCard->IntCmd;
  hCard->Int.dwOptions |= DRV_INT_OPTION_COMMANDS;
  hCard->Int.fEnableOk = 0;  // a flag left from an earlier enable is no answer to this one
  DriverCall(hCard->hDevice, DRV_CODE_IRQ_ON, &hCard->Int, sizeof hCard->Int);
  if (hCard->Int.fEnableOk == 0) {
    OutputDebugStringA("BTDRV: BTDRV_EnableInterrupt: the driver did not enable the interrupt\n");
    return FALSE;
  }

  hCard->pfnIntHandler = pfnHandler;
  DWORD dwThreadId = 0;
  HANDLE hThread = CreateThread(nullptr, kWaitThreadStack, BTDRV_InterruptThread, hCard, 0, &dwThreadId);
  if (hThread == nullptr) {
    // The driver has the interrupt on already; without a thread to wait for it, switch it off.
    DriverCall(hCard->hDevice, DRV_CODE_IRQ_OFF, &hCard->Int, sizeof hCard->Int);
    hCard->pfnIntHandler = nullptr;
    return FALSE;
  }
  hCard->hThread = hThread;
  return TRUE;
}

void BTDRV_DisableInterrupt(BTDRV_HANDLE hCard) {
  if (!BTDRV_InterruptEnabled(hCard)) return;
  // The driver ends the pending wait with the stopped flag, and the thread then ends.
  DriverCall(hCard->hDevice, DRV_CODE_IRQ_OFF, &hCard->Int, sizeof hCard->Int);
  WaitForSingleObject(hCard->hThread, INFINITE);
  CloseHandle(hCard->hThread);
  hCard->hThread = nullptr;
}

DWORD WINAPI BTDRV_InterruptThread(LPVOID pParam) {
  auto* hCard = static_cast<BTDRV_CARD*>(pParam);
  for (;;) {
    DWORD dwReturned = 0;
    const BOOL fWaited = DeviceIoControl(hCard->hDevice, DRV_CODE_IRQ_WAIT, &hCard->Int, sizeof hCard->Int, nullptr, 0,
                                         &dwReturned, nullptr);
    if (hCard->Int.fStopped != 0) break;
    // A wait that failed without the stopped flag would fail again at once; end rather than spin.
    if (!fWaited) break;
    BTDRV_INT_RESULT result;
    result.dwCounter = hCard->Int.dwCounter;
    result.dwLost = hCard->Int.dwLost;
    result.fStopped = hCard->Int.fStopped;
    if (hCard->pfnIntHandler != nullptr) hCard->pfnIntHandler(hCard, &result);
  }
  return 0;
}
