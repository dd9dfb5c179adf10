// SPDX-License-Identifier: MIT
// What CCardControl needs of a card, in the driver service's terms: the program installs the
// service with it, and muxaphon-check judges each card by it, so both refuse the same cards.
#pragma once

#include "card/card_control.h"
#include "driver/card_assessment.h"

inline constexpr mx::driver::CardNeeds kCardControlNeeds{(CARD_OPEN_OPTIONS & BTDRV_OPEN_USE_INT) != 0,
                                                         BT8X8_REGISTER_SPAN};
