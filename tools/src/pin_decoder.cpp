// SPDX-License-Identifier: MIT
#include "pin_decoder.h"

#include <vector>

#include "card/card_profile.h"
#include "card/chips.h"

namespace mx::vcard {
namespace {

// The pattern's pins, and the bits it sets outside the mask, are as the model writes them.
bool PatternShown(std::uint32_t gpio, std::uint32_t pattern, std::uint32_t mask) {
  // With mask 0x0f and pattern 0x13, a reading of 0x33 matches: bit 0x20 is in neither. 0x03 fails
  // the second test, as bit 0x10 is missing.
  return (gpio & mask) == (pattern & mask) && (gpio & pattern) == pattern;
}

}  // namespace

unsigned MultiplexerInput(std::uint32_t inputFormat) {
  return (inputFormat & BT848_IFORM_MUXSEL) >> BT848_IFORM_MUXSEL_SHIFT;
}

std::string DescribePins(const CardRegisters& r) {
  std::string text;
  for (int row = 0; row < CARD_PROFILE_COUNT; ++row) {
    const CARD_PROFILE& p = g_CardProfiles[row];
    // A model is considered only if all pins of its mask are outputs; a mask of 0 passes.
    if ((r.gpioEnable & p.dwGpioMask) != p.dwGpioMask) continue;
    auto muxIs = [&](DWORD mux) { return (r.inputFormat & p.dwMuxMask) == (mux & p.dwMuxMask); };
    std::vector<const char*> states;
    if (muxIs(p.dwMuxTuner) && PatternShown(r.gpioData, p.dwGpioTuner, p.dwGpioMask)) states.push_back("Tuner");
    if (muxIs(p.dwMuxVideo1) && PatternShown(r.gpioData, p.dwGpioVideo1, p.dwGpioMask)) states.push_back("Video1");
    if (muxIs(p.dwMuxVideo2) && PatternShown(r.gpioData, p.dwGpioVideo2, p.dwGpioMask)) states.push_back("Video2");
    // Tested without the multiplexer, so it can join a source: equal patterns give "Tuner or
    // muted".
    if (PatternShown(r.gpioData, p.dwGpioMute, p.dwGpioMask)) states.push_back("muted");
    if (states.empty()) continue;
    if (!text.empty()) text += "; ";
    text += std::string(g_CardProfiles[row].name) + ": ";
    for (std::size_t i = 0; i < states.size(); ++i) text += (i == 0 ? "" : " or ") + std::string(states[i]);
  }
  if (!text.empty()) return text;
  // Asked only after no model matched, because a model with an empty mask can match even with
  // every output off.
  if (r.gpioEnable == 0) return "no pin is an output (GPIO output enable is 0): no model has switched this card";
  return "no card model's pattern";
}

}  // namespace mx::vcard
