// SPDX-License-Identifier: MIT
// The sixteen card models: what each writes to the multiplexer and the GPIO pins.
#pragma once

#include <windows.h>

struct CARD_PROFILE {
  LONG nCard;        // the row's own index, equal to its position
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

// The model names, in the order of the table (and of the dialog's card list), from
// card/card_models.txt.
extern const char* const g_CardProfileNames[CARD_PROFILE_COUNT];
