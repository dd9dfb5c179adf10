// SPDX-License-Identifier: MIT
// What muxaphon-check can tell of a card in terms of the kernel's bttv card list: which of the
// boards the models are bttv runs the card as, by the name bttv gives its node.
#pragma once

#include <string>
#include <vector>

#include "card/bttv_cards.h"

namespace mx::check {

// The board name in the card name bttv gives its node, "BT878 video (Hauppauge (bt878))". V4L2
// keeps 31 characters of it, so a long name comes cut short: "BT878 video (Lifeview FlyVideo ".
struct BttvCardName {
  std::string shown;  // the name as far as it is shown, blanks trimmed
  bool complete = false;
  // The boards of the list whose name it is (complete) or begins (cut short); empty when it names
  // none of the boards the models are.
  std::vector<const BTTV_CARD*> boards;
};
BttvCardName ReadBttvCardName(const std::string& nodeCardName);

// "card 10 (Hauppauge (bt878))".
std::string BttvCardText(const BTTV_CARD& card);

}  // namespace mx::check
