// SPDX-License-Identifier: MIT
#include "chip_text.h"

#include <array>
#include <string>

#include "card/chips.h"

const char* ChipTypeText(int nChipType) {
  // "BT 848" and so on, in the order of the chip table.
  static const std::array<std::string, BT8X8_CHIP_COUNT> texts = [] {
    std::array<std::string, BT8X8_CHIP_COUNT> names;
    for (size_t i = 0; i < names.size(); ++i) names[i] = Bt8x8ChipText(g_Bt8x8Chips[i]);
    return names;
  }();
  const BT8X8_CHIP* chip = Bt8x8ChipOfType(nChipType);
  if (chip == nullptr) return "Failed";  // CHIP_NONE and anything the probe cannot have given
  return texts[static_cast<size_t>(chip - g_Bt8x8Chips)].c_str();
}
