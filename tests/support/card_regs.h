// SPDX-License-Identifier: MIT
// The three registers the program drives on a card: input format, GPIO data, GPIO output
// enable, compared as one value and printed with their offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "card/chips.h"

namespace mx::test {

struct Regs {
  std::uint32_t inputFormat, gpioData, gpioOutEnable;
  bool operator==(const Regs&) const = default;
};

inline void PrintTo(const Regs& r, std::ostream* os) {
  *os << std::hex << "{0x" << REG_INPUT_FORMAT << "=0x" << r.inputFormat << ", 0x" << REG_GPIO_DATA << "=0x"
      << r.gpioData << ", 0x" << REG_GPIO_OUT_ENABLE << "=0x" << r.gpioOutEnable << "}";
}

// The registers of card CARD of a virtual card tree (anything with ReadReg(card, offset)).
template <typename Cards>
Regs RegsOf(const Cards& cards, std::size_t card) {
  return {cards.ReadReg(card, REG_INPUT_FORMAT), cards.ReadReg(card, REG_GPIO_DATA),
          cards.ReadReg(card, REG_GPIO_OUT_ENABLE)};
}

// Sets the registers of card CARD of a virtual card tree to REGS.
template <typename Cards>
void SetRegsOf(const Cards& cards, std::size_t card, const Regs& regs) {
  cards.SetRegs(card, regs.inputFormat, regs.gpioData, regs.gpioOutEnable);
}

}  // namespace mx::test
