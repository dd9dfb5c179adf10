// SPDX-License-Identifier: MIT
// Each model's board in the kernel's bttv list is one the facts of card/bttv_cards.h hold, so the
// check can name it; and every board there is some model's or the generic one.
#include <gtest/gtest.h>

#include "card/bttv_cards.h"
#include "card/card_profile.h"

namespace {

TEST(BttvBoards, EachModelsBoardIsInTheListAndEachListedBoardIsAModels) {
  for (int model = 0; model < CARD_PROFILE_COUNT; ++model) {
    EXPECT_NE(BttvCardOfNumber(g_CardProfiles[model].nBttvCard), nullptr)
        << "model " << model << ": bttv card " << g_CardProfiles[model].nBttvCard;
    EXPECT_NE(g_CardProfiles[model].nBttvCard, BTTV_CARD_GENERIC) << "model " << model;
  }
  for (const BTTV_CARD& board : g_BttvCards) {
    bool named = board.nCard == BTTV_CARD_GENERIC;
    for (int model = 0; model < CARD_PROFILE_COUNT; ++model)
      named = named || g_CardProfiles[model].nBttvCard == board.nCard;
    EXPECT_TRUE(named) << "bttv card " << board.nCard << " is no model's board";
  }
}

}  // namespace
