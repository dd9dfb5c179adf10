// SPDX-License-Identifier: MIT
// Which card models' patterns a card's registers show, decoded from g_CardProfiles.
#pragma once

#include <cstdint>
#include <string>

namespace mx::vcard {

struct CardRegisters {
  std::uint32_t inputFormat;  // 0x004
  std::uint32_t gpioData;     // 0x200
  std::uint32_t gpioEnable;   // 0x118
};

// The multiplexer input that bits 5 and 6 of the input-format register select.
unsigned MultiplexerInput(std::uint32_t inputFormat);

// "Hauppauge BT878: Video1; Typhoon: Video1 or Video2", or a sentence saying that no model's
// pattern is on the pins. A model counts only when all its pins are outputs; a source also
// needs the model's multiplexer value.
std::string DescribePins(const CardRegisters& registers);

}  // namespace mx::vcard
