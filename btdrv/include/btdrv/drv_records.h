// SPDX-License-Identifier: MIT
// The records and control codes of the driver channel "\\.\WINDRVR.vxd".
//
// A 32-bit build has exactly the driver interface's layout. In a 64-bit build every field that
// carries a pointer or an address of this process (buffer and command-list pointers, transfer
// and user-mode addresses) is pointer-sized, so the records grow; the card access layer and the
// driver service share this one definition. The static_asserts pin both layouts.
#pragma once

#include <cstddef>
#include <cstdint>

#define DRV_CODE_GET_VERSION 0x95382443u
#define DRV_CODE_FIND_CARDS 0x9538243Bu
#define DRV_CODE_GET_RESOURCES 0x9538243Fu
#define DRV_CODE_LOCK_CARD 0x953824ABu
#define DRV_CODE_RELEASE_CARD 0x953824AFu
#define DRV_CODE_CONFIG_ACCESS 0x9538246Bu
#define DRV_CODE_TRANSFER 0x9538240Fu
#define DRV_CODE_IRQ_ON 0x9538247Bu
#define DRV_CODE_IRQ_OFF 0x9538247Fu
#define DRV_CODE_IRQ_WAIT 0x95382487u

// Resource item types.
#define DRV_RES_NONE 0u
#define DRV_RES_INTERRUPT 1u
#define DRV_RES_MEMORY 2u
#define DRV_RES_IO 3u

// Transfer commands: a base plus the width code (0 byte, 1 word, 2 dword).
#define DRV_CMD_IO_READ 20u
#define DRV_CMD_IO_WRITE 23u
#define DRV_CMD_MEM_READ 40u
#define DRV_CMD_MEM_WRITE 43u
#define DRV_CMD_IO_WRITE_DWORD_VALUE 15u   // data field holds the value, not a pointer
#define DRV_CMD_MEM_WRITE_DWORD_VALUE 35u  // data field holds the value, not a pointer

#define DRV_MAX_CARDS 30u
#define DRV_MAX_ITEMS 20u
#define DRV_MIN_VERSION 400u

// An address of this process as the driver interface carries it: 32 bits in a 32-bit build.
typedef std::uintptr_t DRV_ADDRESS;

struct DRV_VERSION_REC {
  std::uint32_t dwVersion;  // 400 stands for 4.00
  char cVersionText[100];
};

struct DRV_PCI_LOCATION {
  std::uint32_t dwBus;
  std::uint32_t dwSlot;
  std::uint32_t dwFunction;
};

struct DRV_PCI_ID {
  std::uint32_t dwVendorId;
  std::uint32_t dwDeviceId;
};

struct DRV_SCAN_REC {
  std::uint32_t dwVendorId;  // to search for
  std::uint32_t dwDeviceId;
  std::uint32_t dwCards;  // found, at most DRV_MAX_CARDS
  DRV_PCI_ID cardId[DRV_MAX_CARDS];
  DRV_PCI_LOCATION cardSlot[DRV_MAX_CARDS];
};

struct DRV_RESOURCE_ITEM {
  std::uint32_t dwType;  // DRV_RES_*
  std::uint32_t fNotSharable;
  union {
    struct {
      std::uint32_t dwPhysicalAddr;
      std::uint32_t dwBytes;
      DRV_ADDRESS dwTransAddr;  // how the driver reaches the range (transfer commands)
      DRV_ADDRESS dwUserAddr;   // where this process reaches the range directly
      std::uint32_t dwReserved;
    } Mem;
    struct {
      std::uint32_t dwAddr;  // port base
      std::uint32_t dwBytes;
      std::uint32_t dwReserved[3];
    } IO;
    struct {
      std::uint32_t dwInterrupt;
      std::uint32_t dwOptions;
      std::uint32_t hInterrupt;  // filled by registration
      std::uint32_t dwReserved[2];
    } Int;
  } I;
};

struct DRV_RESOURCE_LIST {
  std::uint32_t dwItems;  // 0 to DRV_MAX_ITEMS
  DRV_RESOURCE_ITEM Item[DRV_MAX_ITEMS];
};

struct DRV_CARD_INFO_REC {
  DRV_PCI_LOCATION pciSlot;
  DRV_RESOURCE_LIST Card;
};

struct DRV_REGISTRATION_REC {
  DRV_RESOURCE_LIST Card;
  std::uint32_t fCheckLockOnly;  // always 0: register and lock
  std::uint32_t hCard;           // non-zero once registered and locked
  std::uint8_t bReserved[136];
};

struct DRV_CONFIG_REC {
  DRV_PCI_LOCATION pciSlot;
  std::uint32_t* pBuffer;  // value to write, or where the value read goes
  std::uint32_t dwOffset;
  std::uint32_t dwBytes;  // always 4
  std::uint32_t fIsRead;  // 1 read, 0 write
  std::uint32_t dwReserved;
};

struct DRV_TRANSFER_CMD {
  std::uint32_t cmdTrans;  // DRV_CMD_* plus width code
  DRV_ADDRESS dwPort;      // transfer address or port base, plus the offset
  std::uint32_t dwBytes;
  std::uint32_t fAutoinc;
  std::uint32_t dwOptions;
  DRV_ADDRESS Data;  // buffer pointer, or the value itself for commands 15 and 35
};

struct DRV_INTERRUPT_REC {
  std::uint32_t hInterrupt;
  std::uint32_t dwOptions;
  DRV_TRANSFER_CMD* Cmd;  // performed by the driver at each interrupt
  std::uint32_t dwCmds;
  std::uint32_t dwReserved[4];
  std::uint32_t fEnableOk;
  std::uint32_t dwCounter;
  std::uint32_t dwLost;
  std::uint32_t fStopped;
};

#define DRV_INT_OPTION_COMMANDS 2u  // the option bit that enable sets

// Layouts. Records without pointers are the same in both builds.
static_assert(sizeof(DRV_VERSION_REC) == 104);
static_assert(sizeof(DRV_PCI_LOCATION) == 12);
static_assert(sizeof(DRV_SCAN_REC) == 612);
static_assert(offsetof(DRV_SCAN_REC, dwCards) == 8);
static_assert(offsetof(DRV_SCAN_REC, cardSlot) == 252);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DRV_RESOURCE_ITEM) == 28);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Mem.dwPhysicalAddr) == 8);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Mem.dwBytes) == 12);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Mem.dwTransAddr) == 16);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Mem.dwUserAddr) == 20);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.IO.dwAddr) == 8);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.IO.dwBytes) == 12);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Int.hInterrupt) == 16);
static_assert(sizeof(DRV_RESOURCE_LIST) == 564);
static_assert(offsetof(DRV_RESOURCE_LIST, Item) == 4);
static_assert(sizeof(DRV_CARD_INFO_REC) == 576);
static_assert(offsetof(DRV_CARD_INFO_REC, Card) == 12);
static_assert(sizeof(DRV_REGISTRATION_REC) == 708);
static_assert(offsetof(DRV_REGISTRATION_REC, fCheckLockOnly) == 564);
static_assert(offsetof(DRV_REGISTRATION_REC, hCard) == 568);
static_assert(offsetof(DRV_REGISTRATION_REC, bReserved) == 572);
static_assert(sizeof(DRV_CONFIG_REC) == 32);
static_assert(offsetof(DRV_CONFIG_REC, pBuffer) == 12);
static_assert(offsetof(DRV_CONFIG_REC, dwOffset) == 16);
static_assert(offsetof(DRV_CONFIG_REC, dwBytes) == 20);
static_assert(offsetof(DRV_CONFIG_REC, fIsRead) == 24);
static_assert(sizeof(DRV_TRANSFER_CMD) == 24);
static_assert(offsetof(DRV_TRANSFER_CMD, dwPort) == 4);
static_assert(offsetof(DRV_TRANSFER_CMD, dwBytes) == 8);
static_assert(offsetof(DRV_TRANSFER_CMD, fAutoinc) == 12);
static_assert(offsetof(DRV_TRANSFER_CMD, dwOptions) == 16);
static_assert(offsetof(DRV_TRANSFER_CMD, Data) == 20);
static_assert(sizeof(DRV_INTERRUPT_REC) == 48);
static_assert(offsetof(DRV_INTERRUPT_REC, dwOptions) == 4);
static_assert(offsetof(DRV_INTERRUPT_REC, Cmd) == 8);
static_assert(offsetof(DRV_INTERRUPT_REC, dwCmds) == 12);
static_assert(offsetof(DRV_INTERRUPT_REC, fEnableOk) == 32);
static_assert(offsetof(DRV_INTERRUPT_REC, dwCounter) == 36);
static_assert(offsetof(DRV_INTERRUPT_REC, dwLost) == 40);
static_assert(offsetof(DRV_INTERRUPT_REC, fStopped) == 44);
#else
static_assert(sizeof(DRV_RESOURCE_ITEM) == 40);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Mem.dwPhysicalAddr) == 8);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Mem.dwBytes) == 12);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Mem.dwTransAddr) == 16);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Mem.dwUserAddr) == 24);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.IO.dwAddr) == 8);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.IO.dwBytes) == 12);
static_assert(offsetof(DRV_RESOURCE_ITEM, I.Int.hInterrupt) == 16);
static_assert(sizeof(DRV_RESOURCE_LIST) == 808);
static_assert(offsetof(DRV_RESOURCE_LIST, Item) == 8);
static_assert(sizeof(DRV_CARD_INFO_REC) == 824);
static_assert(offsetof(DRV_CARD_INFO_REC, Card) == 16);
static_assert(sizeof(DRV_REGISTRATION_REC) == 952);
static_assert(offsetof(DRV_REGISTRATION_REC, fCheckLockOnly) == 808);
static_assert(offsetof(DRV_REGISTRATION_REC, hCard) == 812);
static_assert(sizeof(DRV_CONFIG_REC) == 40);
static_assert(offsetof(DRV_CONFIG_REC, pBuffer) == 16);
static_assert(offsetof(DRV_CONFIG_REC, dwOffset) == 24);
static_assert(offsetof(DRV_CONFIG_REC, fIsRead) == 32);
static_assert(sizeof(DRV_TRANSFER_CMD) == 40);
static_assert(offsetof(DRV_TRANSFER_CMD, dwPort) == 8);
static_assert(offsetof(DRV_TRANSFER_CMD, dwBytes) == 16);
static_assert(offsetof(DRV_TRANSFER_CMD, fAutoinc) == 20);
static_assert(offsetof(DRV_TRANSFER_CMD, dwOptions) == 24);
static_assert(offsetof(DRV_TRANSFER_CMD, Data) == 32);
static_assert(sizeof(DRV_INTERRUPT_REC) == 56);
static_assert(offsetof(DRV_INTERRUPT_REC, Cmd) == 8);
static_assert(offsetof(DRV_INTERRUPT_REC, dwCmds) == 16);
static_assert(offsetof(DRV_INTERRUPT_REC, fEnableOk) == 36);
static_assert(offsetof(DRV_INTERRUPT_REC, dwCounter) == 40);
static_assert(offsetof(DRV_INTERRUPT_REC, dwLost) == 44);
static_assert(offsetof(DRV_INTERRUPT_REC, fStopped) == 48);
#endif
