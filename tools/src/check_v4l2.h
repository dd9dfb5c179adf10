// SPDX-License-Identifier: MIT
// muxaphon-check on a card the kernel's bttv owns: the V4L2 route's assessment in the words of
// the report, and what the stored card model means there (bttv applies its own card table).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check_bttv.h"
#include "driver/v4l2_facts.h"

namespace mx::check {

// The stored card model, as the settings file gives it, and the bttv board it is; the stored
// source, which on the V4L2 route must have an input.
struct StoredModel {
  int index = 0;
  std::string name;                  // empty for an index outside the table
  const BTTV_CARD* board = nullptr;  // the model's board in bttv's list
  long source = 0;
};

struct V4l2Lines {
  std::vector<std::string> problems, warnings, notes;
};

// "Tuner 0 Television, Video1 1 Composite1, Video2 none, S-Video 2 S-Video": the input each
// source takes on this card.
std::string SourcesText(const std::vector<driver::V4l2Input>& inputs);

// What the report says of the card on the V4L2 route: the assessment's refusal, or a stored source
// the card has no input for, as the problem (muxaphon 1 switches nothing then);
// card 0 and a stored model that is another board than the one bttv runs as warnings, with the
// `options bttv card=N` that makes them the same; the route, the sources and auto_mute as notes.
V4l2Lines JudgeV4l2Card(const driver::V4l2Assessment& assessment, const std::optional<StoredModel>& stored);

// "options bttv card=N": the line of /etc/modprobe.d/bttv.conf that tells bttv the board.
std::string BttvOptionText(const BTTV_CARD& board);

}  // namespace mx::check
