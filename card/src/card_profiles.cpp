// SPDX-License-Identifier: MIT
#include "card/card_profile.h"

#include "card/chips.h"
#include "card_model_names.h"

// clang-format off
const CARD_PROFILE g_CardProfiles[CARD_PROFILE_COUNT] = {
  // nCard  MuxTuner          MuxVideo1         MuxVideo2         MuxMask             GpioTuner GpioVideo1 GpioVideo2 GpioMute  GpioMask
  {  0,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0xB8,     0x2A,      0x29,      0xBC,     0x6F     },  // Tuner and mute set 0x90 outside the mask
  {  1,     BT848_IFORM_MUX0, BT848_IFORM_MUX3, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0xB8,     0x2A,      0x29,      0xBB,     0x6F     },  // Video1 on MUX3
  {  2,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x2,      0x0,       0x0,       0x8,      0xF      },
  {  3,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x200,    0xB00,     0xB00,     0x300,    0xF00    },
  {  4,     BT848_IFORM_MUX0, BT848_IFORM_MUX2, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x2,      0x0,       0x0,       0x8,      0xF      },  // Video1 on the Video2 input
  {  5,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x8,      0x9,       0x9,       0xC,      0xF      },
  {  6,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x0,      0x1000,    0x1000,    0x1800,   0x1800   },
  {  7,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0xC00,    0xC00,     0xC00,     0x800,    0xC00    },
  {  8,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x20000,  0x10000,   0x10003,   0x0,      0x30003  },  // mutes with all pins low
  {  9,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x1A0000, 0x10000,   0x10000,   0x0,      0x1F0000 },  // mutes with all pins low
  { 10,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x4E,     0xCA,      0xCA,      0x42,     0xFF     },
  { 11,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x2,      0x1,       0x1,       0xA,      0xF      },
  { 12,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0xFFF5FF, 0x30000,   0x30000,   0xFFFFFF, 0xE00    },  // patterns reach outside the mask
  { 13,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x43FC3,  0x0,       0x0,       0x43FC5,  0x4800   },  // patterns reach outside the mask
  { 14,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0x7FA007, 0x0,       0x0,       0x7FA007, 0x8300F8 },  // mute equals Tuner; patterns reach outside the mask
  { 15,     BT848_IFORM_MUX0, BT848_IFORM_MUX1, BT848_IFORM_MUX2, BT848_IFORM_MUXSEL, 0xFFE5FB, 0x0,       0x0,       0xFFEFFF, 0xE00    },  // patterns reach outside the mask
};
// clang-format on

// The names come from card/card_models.txt, which the dialog's card list is written from too.
static_assert(CARD_MODEL_COUNT == CARD_PROFILE_COUNT, "card/card_models.txt names one model per row of the table");
const char* const g_CardProfileNames[CARD_PROFILE_COUNT] = {CARD_MODEL_NAMES};
