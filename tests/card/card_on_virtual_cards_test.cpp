// SPDX-License-Identifier: MIT
// CCardControl through the real driver service on virtual card trees: which card it keeps, that
// it holds that card's lock and no other, and that its destructor gives the card back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "card/card_control.h"
#include "mx/device_namespace.h"
#include "tools/vcard_tree.h"
#include "vcard_fixture.h"

namespace {

class CardOnVirtualCards : public ::testing::Test {
 protected:
  void SetUp() override { setenv("MUXAPHON_SYSROOT", sysroot.c_str(), 1); }
  void TearDown() override {
    unsetenv("MUXAPHON_SYSROOT");
    EXPECT_EQ(mx::kernel::OpenChannelCount(), 0);
  }

  // Makes ROOT (the sysroot unless given) a tree with one card per chip, in this order.
  static void CreateCards(const std::string& root, const std::vector<unsigned>& chips) {
    std::vector<mx::vcard::VirtualCard> tree;
    for (unsigned chip : chips)
      tree.push_back(
          mx::vcard::StandardCard(*Bt8x8ChipOfNumber(static_cast<int>(chip)), static_cast<unsigned>(tree.size())));
    std::string why;
    ASSERT_TRUE(mx::vcard::CreateTree(root, tree, false, why)) << why;
  }
  void CreateCards(const std::vector<unsigned>& chips) { CreateCards(sysroot, chips); }

  mx::test::TempDir tmp;
  std::string sysroot = (tmp.path() / "sysroot").string();
  mx::test::VirtualCards cards{sysroot};
};

TEST_F(CardOnVirtualCards, EachChipIsFoundByItsDeviceId) {
  const std::pair<unsigned, LONG> cases[] = {
      {848, CHIP_BT848}, {849, CHIP_BT849}, {878, CHIP_BT878}, {879, CHIP_BT879}};
  for (const auto& [chip, type] : cases) {
    SCOPED_TRACE(chip);
    mx::test::TempDir other;
    const std::string root = (other.path() / "sysroot").string();
    setenv("MUXAPHON_SYSROOT", root.c_str(), 1);
    CreateCards(root, {chip});
    auto* card = new CCardControl;
    EXPECT_EQ(card->m_nChipType, type);
    delete card;
  }
}

TEST_F(CardOnVirtualCards, KeepsTheBt878AndLeavesTheBt848Unlocked) {
  CreateCards({848, 878});
  const auto bt848 = cards.FindCard("0x0350");
  const auto bt878 = cards.FindCard("0x036e");
  ASSERT_TRUE(bt848 && bt878);

  auto* card = new CCardControl;
  EXPECT_EQ(card->m_nChipType, CHIP_BT878);
  EXPECT_TRUE(mx::test::IsLockFree(cards.LockFileOf(*bt848)));
  EXPECT_FALSE(mx::test::IsLockFree(cards.LockFileOf(*bt878)));
  EXPECT_EQ(mx::kernel::OpenChannelCount(), 1);

  card->SelectInput(0, 0);
  EXPECT_EQ(cards.ReadReg(*bt878, REG_INPUT_FORMAT), 0x40u);
  EXPECT_EQ(cards.ReadReg(*bt878, REG_GPIO_DATA), 0xB8u);
  EXPECT_EQ(cards.ReadReg(*bt848, REG_GPIO_DATA), 0u);

  delete card;
  EXPECT_TRUE(mx::test::IsLockFree(cards.LockFileOf(*bt878)));
}

TEST_F(CardOnVirtualCards, ACardLockedElsewhereIsNotFound) {
  CreateCards({878});
  mx::test::CardLock holder(cards.LockFileOf(0));
  ASSERT_TRUE(holder.held());
  auto* card = new CCardControl;
  EXPECT_EQ(card->m_nChipType, CHIP_NONE);
  EXPECT_EQ(card->m_hCard, nullptr);
  card->SelectInput(0, 0);
  EXPECT_EQ(cards.ReadReg(0, REG_INPUT_FORMAT), 0u);
  delete card;
}

// A register space smaller than the registers card control writes (up to GPIO data, 0x200 + 4)
// is no card it can drive: the probe gives it back and goes on, so a later chip still counts.
TEST_F(CardOnVirtualCards, ACardWhoseSpaceZeroCannotHoldTheRegistersIsGivenBackAndPassedOver) {
  const struct {
    std::uint64_t size;
    LONG chip;
  } cases[] = {{0x10, CHIP_BT848}, {0x200, CHIP_BT848}, {0x203, CHIP_BT848}, {0x204, CHIP_BT878}, {0x1000, CHIP_BT878}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    mx::test::TempDir other;
    const std::string root = (other.path() / "sysroot").string();
    setenv("MUXAPHON_SYSROOT", root.c_str(), 1);
    mx::vcard::VirtualCard bt848 = mx::vcard::StandardCard(*Bt8x8ChipOfNumber(848), 0);
    mx::vcard::VirtualCard bt878 = mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), 1);
    bt878.regions.at(0).size = c.size;
    std::string why;
    ASSERT_TRUE(mx::vcard::CreateTree(root, {bt848, bt878}, false, why)) << why;
    const mx::test::VirtualCards those{root};

    auto* card = new CCardControl;
    EXPECT_EQ(card->m_nChipType, c.chip);
    EXPECT_EQ(mx::test::IsLockFree(those.LockFileOf(1)), c.chip != CHIP_BT878) << "the small card is given back";
    card->SelectInput(0, 0);
    if (c.chip != CHIP_BT878) {
      EXPECT_EQ(those.ReadReg(0, REG_GPIO_DATA), 0xB8u) << "the Bt848 is driven instead";
    }
    delete card;
  }
}

// A lone Bt878 that card control cannot drive is no card, and is not left locked: a space too
// small for its registers, or one whose memory decoding is off in the command register, so that
// its registers reach nothing (the dialog's chip line says "Failed").
TEST_F(CardOnVirtualCards, ALoneBt878ThatCannotBeDrivenIsNoCard) {
  const struct {
    const char* what;
    void (*change)(mx::vcard::VirtualCard&);
  } cases[] = {
      {"a sixteen-byte space", [](mx::vcard::VirtualCard& c) { c.regions.at(0).size = 0x10; }},
      {"memory decoding off", [](mx::vcard::VirtualCard& c) { c.decoding = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<mx::vcard::VirtualCard> tree = {mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), 0)};
    c.change(tree[0]);
    std::string why;
    ASSERT_TRUE(mx::vcard::CreateTree(sysroot, tree, true, why)) << why;
    auto* card = new CCardControl;
    EXPECT_EQ(card->m_nChipType, CHIP_NONE);
    EXPECT_EQ(card->m_hCard, nullptr);
    EXPECT_TRUE(mx::test::IsLockFree(cards.LockFileOf(0)));
    delete card;
  }
}

}  // namespace
