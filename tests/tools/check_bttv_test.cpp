// SPDX-License-Identifier: MIT
// Which of the models' bttv boards a card name that bttv gives its node fits, whole or cut short
// at V4L2's 31 characters, as measured on Debian 12's bttv with each card= option.
#include <gtest/gtest.h>

#include <vector>

#include "check_bttv.h"

namespace mx::check {
namespace {

TEST(BttvCardName, FitsTheBoardsItsNameIsOrBegins) {
  const struct {
    const char* node;  // VIDIOC_QUERYCAP's card, the node's sysfs name
    bool complete;
    std::vector<int> boards;
  } cases[] = {
      {"BT878 video (Hauppauge (bt878))", true, {10}},
      {"BT848 video (Hauppauge (bt848))", true, {2}},
      {"BT848 video (MIRO PCTV)", true, {1}},
      {"BT878 video (AVerMedia TVPhone 98", false, {41}},
      {"BT878 video (Lifeview FlyVideo ", false, {8, 21, 36}},
      {"BT878 video (Terratec TerraTV+ ", false, {25, 28}},
      {"BT878 video ( *** UNKNOWN/GENER", false, {0}},
      {"BT878 video (Askey CPH05X/06X (", false, {24}},
      {"BT878 video (Zoltrix TV-Max)", true, {}},  // a board none of the models is
      {"BT878 video (MIRO PCTV pro)", true, {}},   // whole: not MIRO PCTV
      {"vivid", false, {}},
      {"BT878 video ()", true, {}},
  };
  for (const auto& c : cases) {
    const BttvCardName name = ReadBttvCardName(c.node);
    EXPECT_EQ(name.complete, c.complete) << c.node;
    std::vector<int> boards;
    for (const BTTV_CARD* card : name.boards) boards.push_back(card->nCard);
    EXPECT_EQ(boards, c.boards) << c.node;
  }
}

TEST(BttvCardName, TheSubsystemIdsOfBttvsListNameTheirBoard) {
  const struct {
    unsigned vendor, device;
    int card;  // -1: bttv's list does not know them
  } cases[] = {{0x0070, 0x13eb, 10}, {0x1461, 0x0002, 13}, {0x1461, 0x0003, 41}, {0x144f, 0x3002, 24},
               {0x153b, 0x1127, 28}, {0x1852, 0x1852, 36}, {0x1af4, 0x1100, -1}, {0x0000, 0x0000, -1}};
  for (const auto& c : cases) {
    const BTTV_CARD* card = BttvCardOfSubsystem(c.vendor, c.device);
    EXPECT_EQ(card != nullptr ? card->nCard : -1, c.card) << std::hex << c.vendor << ":" << c.device;
  }
}

}  // namespace
}  // namespace mx::check
