// SPDX-License-Identifier: MIT
// What the model table says a run leaves in the three registers, for the bed's host side:
//   bed-expected-words on|mute MODEL SOURCE INPUT_FORMAT GPIO_OUT_ENABLE GPIO_DATA
// prints the words after the run in the same order (offsets 0x004, 0x118, 0x200) as 0x%08x.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "model_values.h"

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const bool on = std::strcmp(argv[1], "on") == 0;
  if (!on && std::strcmp(argv[1], "mute") != 0) return 2;
  const int model = std::atoi(argv[2]), source = std::atoi(argv[3]);
  if (model < 0 || model >= static_cast<int>(std::size(mx::test::kModels))) return 2;
  const auto word = [](const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)); };
  std::uint32_t input = word(argv[4]), enable = word(argv[5]), data = word(argv[6]);
  const mx::test::ModelValues& m = mx::test::kModels[model];
  const int column = mx::test::ColumnOf(source);
  constexpr std::uint32_t kMuxField = 0x60;  // input format bits 5 and 6
  if (on) {
    input = (input & ~kMuxField) | m.mux[column];
    data = (data & ~m.mask) | m.gpio[column];  // patterns arrive whole, bits outside the mask too
    enable |= m.mask;
  } else {
    data = (data & ~m.mask) | m.mute;
  }
  std::printf("0x%08x 0x%08x 0x%08x\n", static_cast<unsigned>(input), static_cast<unsigned>(enable),
              static_cast<unsigned>(data));
  return 0;
}
