// SPDX-License-Identifier: MIT
// The one judgement of a card: the steps the driver service takes to register it, and what the
// card access layer and the card control require of it before they drive it, run without
// keeping anything. The registration is this assessment plus the lock and the mappings;
// muxaphon-check reports it, so the check and the program cannot disagree about a card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/refusal.h"
#include "driver/sysroot.h"
#include "driver/v4l2_facts.h"

namespace mx::driver {

// What the program needs of a card beyond what the driver service registers: the card access
// layer opens with an interrupt item (BTDRV_OPEN_USE_INT), and the card control writes
// registers up to a span of address space 0, the space the card's base-address register 0 decodes.
struct CardNeeds {
  bool interrupt = false;
  std::uint32_t space0Bytes = 0;  // 0: any space 0, or none
};

struct CardAssessment {
  // How the program would drive the card; None when it is refused.
  // Registers: through the driver service; V4l2: through the video node of the kernel driver
  // that owns the card (Linux), never its registers.
  enum class Route { None, Registers, V4l2 };
  Route route = Route::None;
  Refusal refusal;                     // the first step that stops the program, with what to do
  Refusal passedOver;                  // what the card information leaves out without stopping the program
  std::optional<V4l2Assessment> v4l2;  // for a card with a video node, whether refused or not
  bool usable() const { return route != Route::None; }
};

// The card in DEVICEDIR (a device directory of SYSROOT) judged as the program meets it: on Linux,
// a card with a V4L2 video node by that node (AssessV4l2Node); any other by its card
// information, then every step of its registration (files, their kinds and sizes, the command
// register, the regions and the interrupt line, the lock tested without taking it), then NEEDS.
CardAssessment AssessCard(const Sysroot& sysroot, const std::string& deviceDir, const CardNeeds& needs);

}  // namespace mx::driver
