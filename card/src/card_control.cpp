// SPDX-License-Identifier: MIT
#include "card/card_control.h"

#include "card/card_profile.h"

namespace {

// The model's row, or null for an index the table does not hold.
const CARD_PROFILE* ProfileOf(LONG card) {
  if (card < 0 || card >= CARD_PROFILE_COUNT) return nullptr;
  return &g_CardProfiles[card];
}

// Bytes of address space 0 of an open card, from the registration item behind it; 0 when the
// space is not active.
DWORD SpaceZeroBytes(BTDRV_HANDLE hCard) {
  const DRV_RESOURCE_ITEM* pItem = BTDRV_SpaceItem(hCard, 0);
  if (pItem == nullptr) return 0;
  return hCard->addrSpace[0].fIsMemory != 0 ? pItem->I.Mem.dwBytes : pItem->I.IO.dwBytes;
}

}  // namespace

CCardControl::CCardControl() : m_bSoundOn(false) { ProbeChip(); }

CCardControl::~CCardControl() {
  if (m_hCard != nullptr) BTDRV_Close(m_hCard);
}

void CCardControl::ProbeChip() {
  m_nChipType = CHIP_NONE;
  // A later find replaces an earlier one.
  for (const BT8X8_CHIP& chip : g_Bt8x8Chips) {
    BTDRV_HANDLE hEarlier = m_hCard;
    if (BTDRV_Open(&m_hCard, BT8X8_VENDOR_ID, chip.wDeviceId, 0, CARD_OPEN_OPTIONS) == 0) continue;
    // A space 0 too small for the registers this class writes is no card it can drive.
    if (SpaceZeroBytes(m_hCard) < BT8X8_REGISTER_SPAN) {
      BTDRV_Close(m_hCard);
      m_hCard = hEarlier;
      continue;
    }
    // The earlier card is not used again; giving it back now leaves it unlocked for others.
    if (hEarlier != nullptr) BTDRV_Close(hEarlier);
    m_nChipType = chip.nChipType;
  }
}

BOOL CCardControl::IsCardFound() const { return m_nChipType != CHIP_NONE; }

void CCardControl::SelectInput(LONG card, LONG input) {
  m_nCard = card;
  m_nInput = input;
  const CARD_PROFILE* profile = ProfileOf(m_nCard);
  if (profile != nullptr && m_hCard != nullptr) {
    DWORD dwMux = profile->dwMuxTuner;
    DWORD dwGpio = profile->dwGpioTuner;
    if (m_nInput == 1) {
      dwMux = profile->dwMuxVideo1;
      dwGpio = profile->dwGpioVideo1;
    } else if (m_nInput == 2) {
      dwMux = profile->dwMuxVideo2;
      dwGpio = profile->dwGpioVideo2;
    }
    // Values are ORed in whole: pattern bits outside the mask are set too, as the boards expect.
    WriteReg(REG_INPUT_FORMAT, (ReadReg(REG_INPUT_FORMAT) & ~profile->dwMuxMask) | dwMux);
    WriteReg(REG_GPIO_DATA, (ReadReg(REG_GPIO_DATA) & ~profile->dwGpioMask) | dwGpio);
    // The pins get their level before they become outputs.
    WriteReg(REG_GPIO_OUT_ENABLE, ReadReg(REG_GPIO_OUT_ENABLE) | profile->dwGpioMask);
  }
  m_bSoundOn = true;
}

void CCardControl::Mute(LONG card, LONG /*input*/) {
  m_nCard = card;
  const CARD_PROFILE* profile = ProfileOf(m_nCard);
  if (profile != nullptr && m_hCard != nullptr)
    WriteReg(REG_GPIO_DATA, (ReadReg(REG_GPIO_DATA) & ~profile->dwGpioMask) | profile->dwGpioMute);
  m_bSoundOn = false;
}

DWORD CCardControl::ReadReg(DWORD offset) { return BTDRV_ReadDword(m_hCard, 0, offset); }

void CCardControl::WriteReg(DWORD offset, DWORD value) { BTDRV_WriteDword(m_hCard, 0, offset, value); }
