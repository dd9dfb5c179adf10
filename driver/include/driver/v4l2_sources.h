// SPDX-License-Identifier: MIT
// Which input of a V4L2 card a source of the settings file stands for, where a kernel driver
// owns the card: inputs are chosen by their type and name, as the driver lists them, never by
// a number, which differs between the driver's cards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mx::driver {

// One input as VIDIOC_ENUMINPUT lists it.
struct V4l2Input {
  std::uint32_t index = 0;
  std::string name;
  bool tuner = false;  // of type V4L2_INPUT_TYPE_TUNER
};

// The input SOURCE (0 Tuner, 1 Video1, 2 Video2, 3 S-Video) means among INPUTS: Tuner the first
// input of type tuner; S-Video the first whose name says S-Video; Video1 and Video2 the first and
// second of the others, in index order; any other source as Tuner, as on the register path.
// Null when the card has no input for the source.
const V4l2Input* ChooseV4l2Input(const std::vector<V4l2Input>& inputs, long source);

// The source as the dialog names it ("Tuner", "Video1", "Video2", "S-Video"); any other index
// reads "Tuner", which it means.
const char* V4l2SourceName(long source);

// "0 Television, 1 Composite1, 2 S-Video", for a text that says what the card offers.
std::string V4l2InputList(const std::vector<V4l2Input>& inputs);

}  // namespace mx::driver
