// SPDX-License-Identifier: MIT
// Register access: memory spaces by plain loads and stores at the address the driver mapped into
// this process, I/O spaces (and BTDRV_Transfer on any space) by one driver transfer.
#include <cstring>

#include "layer_internal.h"

using namespace btdrv;

namespace {

// Where the unit at dwOffset of a memory space lies in this process, or null when the space is
// no mapped memory space or the unit does not lie wholly inside it: the mapping ends with the
// space, and what lies beyond it is not the card's.
template <typename T>
volatile T* MappedRegister(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset) {
  const DRV_RESOURCE_ITEM* pItem = BTDRV_SpaceItem(hCard, dwAddrSpace);
  if (pItem == nullptr || hCard->addrSpace[dwAddrSpace].fIsMemory == 0) return nullptr;
  if (pItem->I.Mem.dwUserAddr == 0) return nullptr;  // the driver mapped nothing
  const DWORD dwBytes = pItem->I.Mem.dwBytes;
  if (dwOffset > dwBytes || dwBytes - dwOffset < sizeof(T)) return nullptr;
  return reinterpret_cast<volatile T*>(pItem->I.Mem.dwUserAddr + dwOffset);
}

template <typename T>
T ReadUnit(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, DWORD dwMode) {
  if (!BTDRV_IsSpaceActive(hCard, dwAddrSpace)) return static_cast<T>(~T{0});
  if (hCard->addrSpace[dwAddrSpace].fIsMemory != 0) {
    volatile T* pRegister = MappedRegister<T>(hCard, dwAddrSpace, dwOffset);
    return pRegister != nullptr ? *pRegister : static_cast<T>(~T{0});
  }
  T value = static_cast<T>(~T{0});  // stays all ones when the driver reads nothing
  BTDRV_Transfer(hCard, dwAddrSpace, dwOffset, TRUE, &value, sizeof value, dwMode);
  return value;
}

template <typename T>
void WriteUnit(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, DWORD dwMode, T value) {
  if (!BTDRV_IsSpaceActive(hCard, dwAddrSpace)) return;
  if (hCard->addrSpace[dwAddrSpace].fIsMemory != 0) {
    volatile T* pRegister = MappedRegister<T>(hCard, dwAddrSpace, dwOffset);
    if (pRegister != nullptr) *pRegister = value;
    return;
  }
  BTDRV_Transfer(hCard, dwAddrSpace, dwOffset, FALSE, &value, sizeof value, dwMode);
}

}  // namespace

void BTDRV_Transfer(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, BOOL fRead, LPVOID pBuffer, DWORD dwBytes,
                    DWORD dwMode) {
  const DRV_RESOURCE_ITEM* pItem = BTDRV_SpaceItem(hCard, dwAddrSpace);
  if (pItem == nullptr || dwMode > BTDRV_WIDTH_DWORD) return;
  const bool fMemory = hCard->addrSpace[dwAddrSpace].fIsMemory != 0;
  DRV_TRANSFER_CMD trans;
  std::memset(&trans, 0, sizeof trans);
  if (fMemory) {
    trans.cmdTrans = (fRead ? DRV_CMD_MEM_READ : DRV_CMD_MEM_WRITE) + dwMode;
    trans.dwPort = pItem->I.Mem.dwTransAddr + dwOffset;
  } else {
    trans.cmdTrans = (fRead ? DRV_CMD_IO_READ : DRV_CMD_IO_WRITE) + dwMode;
    trans.dwPort = DRV_ADDRESS{pItem->I.IO.dwAddr} + dwOffset;
  }
  trans.dwBytes = dwBytes;
  trans.fAutoinc = 1;
  trans.dwOptions = 0;
  trans.Data = reinterpret_cast<DRV_ADDRESS>(pBuffer);
  DriverCall(hCard->hDevice, DRV_CODE_TRANSFER, &trans, sizeof trans);
}

BYTE BTDRV_ReadByte(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset) {
  return ReadUnit<BYTE>(hCard, dwAddrSpace, dwOffset, BTDRV_WIDTH_BYTE);
}

WORD BTDRV_ReadWord(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset) {
  return ReadUnit<WORD>(hCard, dwAddrSpace, dwOffset, BTDRV_WIDTH_WORD);
}

DWORD BTDRV_ReadDword(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset) {
  return ReadUnit<DWORD>(hCard, dwAddrSpace, dwOffset, BTDRV_WIDTH_DWORD);
}

void BTDRV_WriteByte(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, BYTE bData) {
  WriteUnit<BYTE>(hCard, dwAddrSpace, dwOffset, BTDRV_WIDTH_BYTE, bData);
}

void BTDRV_WriteWord(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, WORD wData) {
  WriteUnit<WORD>(hCard, dwAddrSpace, dwOffset, BTDRV_WIDTH_WORD, wData);
}

void BTDRV_WriteDword(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, DWORD dwData) {
  WriteUnit<DWORD>(hCard, dwAddrSpace, dwOffset, BTDRV_WIDTH_DWORD, dwData);
}

BYTE BTDRV_ReadReg4(BTDRV_HANDLE hCard) { return BTDRV_ReadByte(hCard, 0, 0x004); }

void BTDRV_WriteReg4(BTDRV_HANDLE hCard, BYTE bData) { BTDRV_WriteByte(hCard, 0, 0x004, bData); }
