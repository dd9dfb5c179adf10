// SPDX-License-Identifier: MIT
// What a batch run leaves in a card's registers for a model, as both builds' batch tests expect.
#pragma once

#include "card_regs.h"
#include "model_values.h"

namespace mx::test {

// What switching SOURCE on leaves in zeroed registers: the patterns arrive whole, bits outside
// the mask included.
inline Regs SwitchedOnFromZero(const ModelValues& m, int source) {
  const int column = ColumnOf(source);
  return {m.mux[column], m.gpio[column], m.mask};
}

// Registers to mute from, and what muting leaves in them: only the model's pins change; the
// multiplexer and the output enable keep their setting.
inline constexpr Regs kBeforeMute{0x7F, 0xA5A5A5, 0x55AA55};
inline Regs MutedFrom(const ModelValues& m, const Regs& before = kBeforeMute) {
  return {before.inputFormat, (before.gpioData & ~m.mask) | m.mute, before.gpioOutEnable};
}

}  // namespace mx::test
