// SPDX-License-Identifier: MIT
// The card access layer: a handle on one PCI card behind the driver channel "\\.\WINDRVR.vxd",
// with 8-, 16- and 32-bit access to its registers and 32-bit access to its configuration space.
//
// Results of 1 and 0 mean success and failure. Open and count leave the message of their failure
// in BTDRV_ErrorText. A null handle, a space index outside 0 to 6 or a width code outside 0 to 2
// does nothing; a read that cannot be carried out gives all ones of its width, as a PCI read of
// an absent device does.
#pragma once

#include <windows.h>

#include "btdrv/btdrv_card.h"
#include "btdrv/drv_records.h"

// The message of the last failed open or count; empty after a successful one.
extern char BTDRV_ErrorText[1024];

// Number of cards with this identity (at most DRV_MAX_CARDS); 0 with a message on failure.
DWORD BTDRV_CountCards(DWORD dwVendorId, DWORD dwDeviceId);

// Opens, registers and locks card number nCardNum (from 0, in the driver's order). On success
// stores the handle in *phCard and returns 1; on failure returns 0 and leaves *phCard alone.
BOOL BTDRV_Open(BTDRV_HANDLE* phCard, DWORD dwVendorId, DWORD dwDeviceId, DWORD nCardNum, DWORD dwOptions);
// Switches a running interrupt off, releases the card, closes the channel, frees the handle.
void BTDRV_Close(BTDRV_HANDLE hCard);

DWORD BTDRV_ReadConfigDword(BTDRV_HANDLE hCard, DWORD dwOffset);
void BTDRV_WriteConfigDword(BTDRV_HANDLE hCard, DWORD dwOffset, DWORD dwData);

// Matches the registered memory and I/O items to the base-address registers (used by open).
BOOL BTDRV_FindAddressSpaces(BTDRV_HANDLE hCard);
BOOL BTDRV_IsSpaceActive(BTDRV_HANDLE hCard, DWORD dwAddrSpace);
// The registration item behind an active space (its address, size and mapping), or null when the
// handle, the space index or the space's item index does not lead to one.
const DRV_RESOURCE_ITEM* BTDRV_SpaceItem(BTDRV_HANDLE hCard, DWORD dwAddrSpace);

// Moves dwBytes bytes in units of dwMode (BTDRV_WIDTH_*) between pBuffer and the space, through
// the driver, for memory and I/O spaces alike.
void BTDRV_Transfer(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, BOOL fRead, LPVOID pBuffer, DWORD dwBytes,
                    DWORD dwMode);

// One register access: a plain load or store on a memory space, one driver transfer on I/O.
BYTE BTDRV_ReadByte(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset);
WORD BTDRV_ReadWord(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset);
DWORD BTDRV_ReadDword(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset);
void BTDRV_WriteByte(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, BYTE bData);
void BTDRV_WriteWord(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, WORD wData);
void BTDRV_WriteDword(BTDRV_HANDLE hCard, DWORD dwAddrSpace, DWORD dwOffset, DWORD dwData);

// The byte at offset 0x004 of space 0.
BYTE BTDRV_ReadReg4(BTDRV_HANDLE hCard);
void BTDRV_WriteReg4(BTDRV_HANDLE hCard, BYTE bData);

// The interrupt service of a handle opened with BTDRV_OPEN_USE_INT. Enable hands the card's
// interrupt to the driver and starts a wait thread that calls pfnHandler at each interrupt;
// disable switches it off and returns once that thread has ended. Disable and close are not to
// be called from inside the handler, which runs on that very thread.
BOOL BTDRV_InterruptEnabled(BTDRV_HANDLE hCard);
BOOL BTDRV_EnableInterrupt(BTDRV_HANDLE hCard, BTDRV_INT_HANDLER pfnHandler);
void BTDRV_DisableInterrupt(BTDRV_HANDLE hCard);
// The wait thread; its parameter is the handle.
DWORD WINAPI BTDRV_InterruptThread(LPVOID pParam);
