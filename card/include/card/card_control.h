// SPDX-License-Identifier: MIT
// CCardControl: the sound controller of one Bt848-family card. It finds the chip when it is
// constructed, then switches a source on or mutes by the card model's row of g_CardProfiles.
// On Linux a card that a kernel V4L2 driver (bttv) owns is switched through the driver's video
// node instead, and the driver applies its own card table: the model is not used there.
#pragma once

#include <windows.h>

#include <memory>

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
  // The card's kernel driver refused the last SelectInput or Mute (the card is in use, or has no
  // input for the source): nothing after the refused step was done.
  BOOL WasRefused() const;
  DWORD ReadReg(DWORD offset);
  void WriteReg(DWORD offset, DWORD value);

  bool m_bSoundOn;
  LONG m_nChipType = CHIP_NONE;
  LONG m_nCard = 0;
  LONG m_nInput = 0;
  BTDRV_HANDLE m_hCard = nullptr;

 protected:
  void ProbeChip();

 private:
  class CV4l2Route;  // the card's video node, when a kernel V4L2 driver owns the card
  std::unique_ptr<CV4l2Route> m_pV4l2Route;
  bool m_bRefused = false;
};
