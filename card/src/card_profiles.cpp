// SPDX-License-Identifier: MIT
// The sixteen card models, one row each with its name and values, in the order of the card model
// index and of the dialog's card list. The build reads each row's `.name = "..."` line to write
// the resource script's card list (cmake/MuxaphonCardModels.cmake): keep it one line in this shape.
#include "card/card_profile.h"

#include "card/chips.h"

// clang-format off
const CARD_PROFILE g_CardProfiles[CARD_PROFILE_COUNT] = {
  {  // 0: Tuner and mute set 0x90 outside the mask
    .name = "Hauppauge BT848",
    .nBttvCard = 2,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0xB8, .dwGpioVideo1 = 0x2A, .dwGpioVideo2 = 0x29, .dwGpioMute = 0xBC, .dwGpioMask = 0x6F,
  },
  {  // 1: Video1 on MUX3
    .name = "Hauppauge BT878",
    .nBttvCard = 10,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX3, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0xB8, .dwGpioVideo1 = 0x2A, .dwGpioVideo2 = 0x29, .dwGpioMute = 0xBB, .dwGpioMask = 0x6F,
  },
  {  // 2
    .name = "Miro PCTV",
    .nBttvCard = 1,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x2, .dwGpioVideo1 = 0x0, .dwGpioVideo2 = 0x0, .dwGpioMute = 0x8, .dwGpioMask = 0xF,
  },
  {  // 3
    .name = "Fly Video II",
    .nBttvCard = 8,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x200, .dwGpioVideo1 = 0xB00, .dwGpioVideo2 = 0xB00, .dwGpioMute = 0x300, .dwGpioMask = 0xF00,
  },
  {  // 4: Video1 on the Video2 input
    .name = "Typhoon",
    .nBttvCard = 36,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX2, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x2, .dwGpioVideo1 = 0x0, .dwGpioVideo2 = 0x0, .dwGpioMute = 0x8, .dwGpioMask = 0xF,
  },
  {  // 5
    .name = "Aims VideoHighway",
    .nBttvCard = 14,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x8, .dwGpioVideo1 = 0x9, .dwGpioVideo2 = 0x9, .dwGpioMute = 0xC, .dwGpioMask = 0xF,
  },
  {  // 6
    .name = "Image World",
    .nBttvCard = 21,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x0, .dwGpioVideo1 = 0x1000, .dwGpioVideo2 = 0x1000, .dwGpioMute = 0x1800, .dwGpioMask = 0x1800,
  },
  {  // 7
    .name = "GUILLEMOT_MAXITV",
    .nBttvCard = 8,  // its pins are the LR26's (0xC00), not the LR50's (card 27, 0x1800)
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0xC00, .dwGpioVideo1 = 0xC00, .dwGpioVideo2 = 0xC00, .dwGpioMute = 0x800, .dwGpioMask = 0xC00,
  },
  {  // 8: mutes with all pins low
    .name = "TV Boostar",
    .nBttvCard = 25,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x20000, .dwGpioVideo1 = 0x10000, .dwGpioVideo2 = 0x10003, .dwGpioMute = 0x0, .dwGpioMask = 0x30003,
  },
  {  // 9: mutes with all pins low
    .name = "Terratec TeraTV",
    .nBttvCard = 28,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x1A0000, .dwGpioVideo1 = 0x10000, .dwGpioVideo2 = 0x10000, .dwGpioMute = 0x0, .dwGpioMask = 0x1F0000,
  },
  {  // 10
    .name = "Avermedia Cap98",
    .nBttvCard = 13,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x4E, .dwGpioVideo1 = 0xCA, .dwGpioVideo2 = 0xCA, .dwGpioMute = 0x42, .dwGpioMask = 0xFF,
  },
  {  // 11
    .name = "Askey MagicXpress",
    .nBttvCard = 55,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x2, .dwGpioVideo1 = 0x1, .dwGpioVideo2 = 0x1, .dwGpioMute = 0xA, .dwGpioMask = 0xF,
  },
  {  // 12: patterns reach outside the mask
    .name = "Askey MagicView",
    .nBttvCard = 24,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0xFFF5FF, .dwGpioVideo1 = 0x30000, .dwGpioVideo2 = 0x30000, .dwGpioMute = 0xFFFFFF, .dwGpioMask = 0xE00,
  },
  {  // 13: patterns reach outside the mask
    .name = "AverMedia TV Phone 98 ",
    .nBttvCard = 41,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x43FC3, .dwGpioVideo1 = 0x0, .dwGpioVideo2 = 0x0, .dwGpioMute = 0x43FC5, .dwGpioMask = 0x4800,
  },
  {  // 14: mute equals Tuner; patterns reach outside the mask
    .name = "Leadtek601TV/FM",
    .nBttvCard = 17,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0x7FA007, .dwGpioVideo1 = 0x0, .dwGpioVideo2 = 0x0, .dwGpioMute = 0x7FA007, .dwGpioMask = 0x8300F8,
  },
  {  // 15: patterns reach outside the mask
    .name = "AnubisTyphoonBT878",
    .nBttvCard = 24,
    .dwMuxTuner = BT848_IFORM_MUX0, .dwMuxVideo1 = BT848_IFORM_MUX1, .dwMuxVideo2 = BT848_IFORM_MUX2, .dwMuxMask = BT848_IFORM_MUXSEL,
    .dwGpioTuner = 0xFFE5FB, .dwGpioVideo1 = 0x0, .dwGpioVideo2 = 0x0, .dwGpioMute = 0xFFEFFF, .dwGpioMask = 0xE00,
  },
};
// clang-format on
