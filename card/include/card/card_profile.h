// SPDX-License-Identifier: MIT
// The sixteen card models: each one's name, and what it writes to the multiplexer and the GPIO
// pins. A row's position is its card model index.
#pragma once

#include <windows.h>

struct CARD_PROFILE {
  const char* name;  // as the dialog's card list shows it
  int nBttvCard;     // the same board in the kernel's bttv card list (options bttv card=N, card/bttv_cards.h)
  DWORD dwMuxTuner;  // input-format multiplexer bits, also for S-Video and any other source
  DWORD dwMuxVideo1;
  DWORD dwMuxVideo2;
  DWORD dwMuxMask;    // the multiplexer field of the input-format register, BT848_IFORM_MUXSEL
  DWORD dwGpioTuner;  // GPIO data pattern, also for S-Video and any other source
  DWORD dwGpioVideo1;
  DWORD dwGpioVideo2;
  DWORD dwGpioMute;
  DWORD dwGpioMask;  // the pins the model drives
};

#define CARD_PROFILE_COUNT 16

extern const CARD_PROFILE g_CardProfiles[CARD_PROFILE_COUNT];
