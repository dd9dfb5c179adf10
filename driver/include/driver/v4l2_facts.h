// SPDX-License-Identifier: MIT
// What the V4L2 route learns of a card a kernel driver owns, as plain values that the card's
// assessment carries on either system (the route itself is Linux's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/refusal.h"
#include "driver/v4l2_sources.h"

namespace mx::driver {

// The video node a kernel driver registered for a PCI device (its video4linux/videoN).
struct V4l2VideoNode {
  std::string name;       // "video0"
  std::string node;       // the character device: SYSROOT/dev/video0
  std::string sysfsName;  // what video4linux/video0/name says ("BT878 video (Hauppauge (bt878))")
};

// What VIDIOC_QUERYCAP says of the card.
struct V4l2CardIdentity {
  std::string driver;   // "bttv", "vivid"
  std::string card;     // "BT878 video (Hauppauge (bt878))"
  std::string busInfo;  // "PCI:0000:00:10.0"
};

// The card on the V4L2 route as the program would meet it, without switching it: its node
// opened for reading and writing, what the driver says of its card and inputs, bttv's auto_mute.
struct V4l2Assessment {
  V4l2VideoNode node;
  std::optional<V4l2CardIdentity> identity;
  std::vector<V4l2Input> inputs;
  std::optional<std::int32_t> autoMute;  // bttv's control, where the driver has it
  Refusal refusal;                       // the first step that stops the program, with what to do
};

}  // namespace mx::driver
