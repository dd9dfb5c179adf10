// SPDX-License-Identifier: MIT
// CCardControl: the sound controller of one Bt848-family card. It finds the chip when it is
// constructed, then switches a source on or mutes by the card model's row of g_CardProfiles.
#pragma once

#include <windows.h>

#include "btdrv/btdrv.h"
#include "card/chips.h"

// How the probe opens each chip's first card: with its interrupt, as the card access layer's
// callers do.
#define CARD_OPEN_OPTIONS BTDRV_OPEN_USE_INT

class CCardControl {
 public:
  CCardControl();
  virtual ~CCardControl();
  CCardControl(const CCardControl&) = delete;
  CCardControl& operator=(const CCardControl&) = delete;

  BOOL IsCardFound() const;
  // Sets the model's multiplexer bits and GPIO pattern for the source and makes its pins outputs.
  void SelectInput(LONG card, LONG input);
  // Drives the model's mute pattern onto its GPIO pins; input is not used.
  void Mute(LONG card, LONG input);
  DWORD ReadReg(DWORD offset);
  void WriteReg(DWORD offset, DWORD value);

  bool m_bSoundOn;
  LONG m_nChipType = CHIP_NONE;
  LONG m_nCard = 0;
  LONG m_nInput = 0;
  BTDRV_HANDLE m_hCard = nullptr;

 protected:
  void ProbeChip();
};
