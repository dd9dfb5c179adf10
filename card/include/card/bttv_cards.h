// SPDX-License-Identifier: MIT
// The boards of the kernel's bttv card list (Documentation/admin-guide/media/bttv-cardlist.rst)
// that the sixteen card models are: each card number as bttv's card= option takes it, its name as
// bttv reports it, and the PCI subsystem ids by which bttv knows the board without that option.
// Facts of Debian 12's bttv (6.1), each name as its probe reports it with card=N; the ids are
// those of bttv.ko's own subsystem table (the documented list gives 1852:1852 to card 28 as
// well, the driver to card 36 only).
#pragma once

#include <cstddef>

struct BTTV_SUBSYSTEM {
  unsigned short wVendor;
  unsigned short wDevice;
};

struct BTTV_CARD {
  int nCard;                     // bttv's card number (options bttv card=N)
  const char* pszName;           // its name in bttv's list
  BTTV_SUBSYSTEM subsystems[4];  // the boards' subsystem ids bttv detects it by; {0, 0} ends
};

#define BTTV_CARD_GENERIC 0  // UNKNOWN/GENERIC: bttv drives no GPIO pin, so audio does not switch

// clang-format off
inline constexpr BTTV_CARD g_BttvCards[] = {
  { .nCard = BTTV_CARD_GENERIC, .pszName = "*** UNKNOWN/GENERIC ***", .subsystems = {} },
  { .nCard = 1,  .pszName = "MIRO PCTV", .subsystems = {} },
  { .nCard = 2,  .pszName = "Hauppauge (bt848)", .subsystems = {} },
  { .nCard = 8,  .pszName = "Lifeview FlyVideo II (Bt848) LR26 / MAXI TV Video PCI2 LR26", .subsystems = {} },
  { .nCard = 10, .pszName = "Hauppauge (bt878)", .subsystems = {{0x0070, 0x13eb}, {0x0070, 0x3900}, {0x2636, 0x10b4}} },
  { .nCard = 13, .pszName = "AVerMedia TVCapture 98", .subsystems = {{0x1461, 0x0002}, {0x1461, 0x0004}, {0x1461, 0x0300}} },
  { .nCard = 14, .pszName = "Aimslab Video Highway Xtreme (VHX)", .subsystems = {} },
  { .nCard = 17, .pszName = "Leadtek WinView 601", .subsystems = {} },
  { .nCard = 21, .pszName = "Lifeview FlyVideo 98/ Lucky Star Image World ConferenceTV LR50", .subsystems = {} },
  { .nCard = 24, .pszName = "Askey CPH05X/06X (bt878) [many vendors]",
    .subsystems = {{0x144f, 0x3002}, {0x144f, 0x3005}, {0x144f, 0x5000}, {0x14ff, 0x3000}} },
  { .nCard = 25, .pszName = "Terratec TerraTV+ Version 1.0 (Bt848)/ Terra TValue Version 1.0/ Vobis TV-Boostar", .subsystems = {} },
  { .nCard = 28, .pszName = "Terratec TerraTV+ Version 1.1 (bt878)", .subsystems = {{0x153b, 0x1127}} },
  { .nCard = 36, .pszName = "Lifeview FlyVideo 98FM LR50 / Typhoon TView TV/FM Tuner", .subsystems = {{0x1852, 0x1852}} },
  { .nCard = 41, .pszName = "AVerMedia TVPhone 98", .subsystems = {{0x1461, 0x0001}, {0x1461, 0x0003}} },
  { .nCard = 55, .pszName = "Askey CPH031/ BESTBUY Easy TV", .subsystems = {} },
};
// clang-format on

// The row of bttv card NCARD, or null for a card the models do not name.
inline constexpr const BTTV_CARD* BttvCardOfNumber(int nCard) {
  for (const BTTV_CARD& card : g_BttvCards) {
    if (card.nCard == nCard) return &card;
  }
  return nullptr;
}

// The bttv card whose subsystem ids these are, or null when bttv's list does not know them.
inline constexpr const BTTV_CARD* BttvCardOfSubsystem(unsigned wVendor, unsigned wDevice) {
  for (const BTTV_CARD& card : g_BttvCards) {
    for (const BTTV_SUBSYSTEM& id : card.subsystems) {
      if (id.wVendor == 0 && id.wDevice == 0) break;
      if (id.wVendor == wVendor && id.wDevice == wDevice) return &card;
    }
  }
  return nullptr;
}
