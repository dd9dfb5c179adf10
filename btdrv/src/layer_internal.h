// SPDX-License-Identifier: MIT
// What the card access layer's sources share: the driver channel, the messages and the checks
// that keep a driver answer from leading the layer outside its records.
#pragma once

#include <windows.h>

#include "btdrv/btdrv.h"

namespace btdrv {

inline constexpr char kMsgCannotOpenDevice[] = "Cannot open WinDriver device\n";
inline constexpr char kMsgIncorrectVersion[] = "error - incorrect WinDriver version\n";
inline constexpr char kMsgCannotFindCard[] = "error - Cannot find PCI card\n";
inline constexpr char kMsgNoCardsFound[] = "no cards found\n";
inline constexpr char kMsgCardOutOfRange[] = "Card out of range of available cards\n";
inline constexpr char kMsgCannotLock[] = "error - could not lock device, already in use\n";
inline constexpr char kMsgMissingItems[] = "error - card does not have all items expected for BTDRV\n";
inline constexpr char kMsgNotEnoughMemory[] = "error - not enough memory\n";

void ClearErrorText();
void SetErrorText(const char* message);
// Hands a failure to the debug output (OutputDebugStringA): the call, then its message.
void TraceFailure(const char* pszCall);

// Opens the driver channel into *phDevice and checks the driver's interface version. On failure
// stores the message and returns false; a channel that did open stays in *phDevice for the
// caller to close.
bool OpenCheckedChannel(HANDLE* phDevice);

// One driver operation: the record is the input buffer and the driver answers in it. The call's
// own result says nothing the record does not; callers judge the fields the driver wrote.
void DriverCall(HANDLE hDevice, DWORD dwCode, void* pRecord, DWORD dwSize);

// Number of cards in a scan answer, no more than the record holds.
DWORD ScanCount(const DRV_SCAN_REC& scan);
// Number of items in a resource list, no more than the list holds.
DWORD ItemCount(const DRV_RESOURCE_LIST& list);

}  // namespace btdrv
