// SPDX-License-Identifier: MIT
// The Bt848 family: one PCI vendor, four chips. Every list of the chips (the probe, the
// dialog's chip line, the virtual card, the udev rule and the package's scripts) comes from
// this table; the build reads the rows below to generate the rule and the scripts, so keep
// one row a line in this shape.
#pragma once

#include <string>

#define CHIP_NONE 0
#define CHIP_BT848 1
#define CHIP_BT849 2
#define CHIP_BT878 3
#define CHIP_BT879 4

#define BT8X8_VENDOR_ID 0x109Eu

struct BT8X8_CHIP {
  unsigned short wDeviceId;  // PCI device id
  int nChipType;             // CHIP_ value
  int nNumber;               // 848, 849, 878, 879: how users and the virtual-card tool name it
};

// In the order the card control probes them; a later find replaces an earlier one.
inline constexpr BT8X8_CHIP g_Bt8x8Chips[] = {
    {0x0350, CHIP_BT848, 848},
    {0x0351, CHIP_BT849, 849},
    {0x036E, CHIP_BT878, 878},
    {0x036F, CHIP_BT879, 879},
};

inline constexpr int BT8X8_CHIP_COUNT = sizeof g_Bt8x8Chips / sizeof g_Bt8x8Chips[0];

// The chip of a CHIP_ value, or null for CHIP_NONE and values outside the family.
inline constexpr const BT8X8_CHIP* Bt8x8ChipOfType(int nChipType) {
  for (const BT8X8_CHIP& chip : g_Bt8x8Chips) {
    if (chip.nChipType == nChipType) return &chip;
  }
  return nullptr;
}

// The chip users call by its number (848, 849, 878, 879), or null for any other.
inline constexpr const BT8X8_CHIP* Bt8x8ChipOfNumber(int nNumber) {
  for (const BT8X8_CHIP& chip : g_Bt8x8Chips) {
    if (chip.nNumber == nNumber) return &chip;
  }
  return nullptr;
}

// The chip of a PCI device id, or null for any other.
inline constexpr const BT8X8_CHIP* Bt8x8ChipOfDeviceId(unsigned dwDeviceId) {
  for (const BT8X8_CHIP& chip : g_Bt8x8Chips) {
    if (chip.wDeviceId == dwDeviceId) return &chip;
  }
  return nullptr;
}

// The chip as the dialog's chip line and the tools show it: "BT 848".
inline std::string Bt8x8ChipText(const BT8X8_CHIP& chip) { return "BT " + std::to_string(chip.nNumber); }

// Registers of address space 0 that the card control uses.
#define REG_INPUT_FORMAT 0x004u
#define REG_GPIO_OUT_ENABLE 0x118u
#define REG_GPIO_DATA 0x200u
// Bytes of space 0 a card must have for every register above: up to the end of GPIO data.
#define BT8X8_REGISTER_SPAN (REG_GPIO_DATA + 4u)

// The input-format register's (IFORM) multiplexer select field, bits 5 and 6, and the video
// input each of its values selects, as the chip's register map names them.
#define BT848_IFORM_MUXSEL_SHIFT 5
#define BT848_IFORM_MUXSEL (3u << BT848_IFORM_MUXSEL_SHIFT)
#define BT848_IFORM_MUX0 (2u << BT848_IFORM_MUXSEL_SHIFT)
#define BT848_IFORM_MUX1 (3u << BT848_IFORM_MUXSEL_SHIFT)
#define BT848_IFORM_MUX2 (1u << BT848_IFORM_MUXSEL_SHIFT)
#define BT848_IFORM_MUX3 (0u << BT848_IFORM_MUXSEL_SHIFT)
