// SPDX-License-Identifier: MIT
// The card access layer's handle record, BTDRV_CARD, and the types around it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "btdrv/drv_records.h"

#define BTDRV_SPACES 7u
#define BTDRV_OPEN_USE_INT 1u

#define BTDRV_WIDTH_BYTE 0u
#define BTDRV_WIDTH_WORD 1u
#define BTDRV_WIDTH_DWORD 2u

struct BTDRV_CARD;
typedef BTDRV_CARD* BTDRV_HANDLE;

struct BTDRV_INT_RESULT {
  std::uint32_t dwCounter;
  std::uint32_t dwLost;
  std::uint32_t fStopped;  // always 0 in a record a handler receives
};

typedef void (*BTDRV_INT_HANDLER)(BTDRV_HANDLE hCard, BTDRV_INT_RESULT* pResult);

// One base-address register (entries 0 to 5) or the expansion ROM register (entry 6).
struct BTDRV_ADDR_SPACE {
  std::uint32_t dwItemIndex;  // registration item that backs this space
  std::uint32_t dwSizeMask;
  std::uint32_t fIsMemory;
  std::uint32_t fActive;
};

struct BTDRV_CARD {
  HANDLE hDevice;  // the driver channel
  std::uint32_t fUseInt;
  DRV_INTERRUPT_REC Int;
  HANDLE hThread;  // the interrupt wait thread, while one runs
  DRV_TRANSFER_CMD IntCmd;
  BTDRV_INT_HANDLER pfnIntHandler;
  DRV_PCI_LOCATION pciSlot;
  BTDRV_ADDR_SPACE addrSpace[BTDRV_SPACES];
  DRV_REGISTRATION_REC cardReg;
};

static_assert(sizeof(BTDRV_ADDR_SPACE) == 16);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BTDRV_CARD) == 920);
static_assert(offsetof(BTDRV_CARD, hDevice) == 0);
static_assert(offsetof(BTDRV_CARD, fUseInt) == 4);
static_assert(offsetof(BTDRV_CARD, Int) == 8);
static_assert(offsetof(BTDRV_CARD, hThread) == 56);
static_assert(offsetof(BTDRV_CARD, IntCmd) == 60);
static_assert(offsetof(BTDRV_CARD, pfnIntHandler) == 84);
static_assert(offsetof(BTDRV_CARD, pciSlot) == 88);
static_assert(offsetof(BTDRV_CARD, addrSpace) == 100);
static_assert(offsetof(BTDRV_CARD, cardReg) == 212);
static_assert(offsetof(BTDRV_CARD, cardReg.Card.Item) == 216);
static_assert(offsetof(BTDRV_CARD, cardReg.fCheckLockOnly) == 776);
static_assert(offsetof(BTDRV_CARD, cardReg.hCard) == 780);
#else
static_assert(offsetof(BTDRV_CARD, fUseInt) == 8);
static_assert(offsetof(BTDRV_CARD, Int) == 16);
static_assert(offsetof(BTDRV_CARD, hThread) == 72);
static_assert(offsetof(BTDRV_CARD, IntCmd) == 80);
static_assert(offsetof(BTDRV_CARD, pfnIntHandler) == 120);
static_assert(offsetof(BTDRV_CARD, pciSlot) == 128);
static_assert(offsetof(BTDRV_CARD, addrSpace) == 140);
static_assert(offsetof(BTDRV_CARD, cardReg) == 256);
static_assert(sizeof(BTDRV_CARD) == 1208);
#endif
