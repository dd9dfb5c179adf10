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
      tree.push_back(mx::vcard::StandardCard(*mx::vcard::ChipByNumber(chip), static_cast<unsigned>(tree.size())));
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
  EXPECT_TRUE(mx::test::IsLockFree(cards.ConfigOf(*bt848)));
  EXPECT_FALSE(mx::test::IsLockFree(cards.ConfigOf(*bt878)));
  EXPECT_EQ(mx::kernel::OpenChannelCount(), 1);

  card->SelectInput(0, 0);
  EXPECT_EQ(cards.ReadReg(*bt878, REG_INPUT_FORMAT), 0x40u);
  EXPECT_EQ(cards.ReadReg(*bt878, REG_GPIO_DATA), 0xB8u);
  EXPECT_EQ(cards.ReadReg(*bt848, REG_GPIO_DATA), 0u);

  delete card;
  EXPECT_TRUE(mx::test::IsLockFree(cards.ConfigOf(*bt878)));
}

TEST_F(CardOnVirtualCards, ACardLockedElsewhereIsNotFound) {
  CreateCards({878});
  mx::test::CardLock holder(cards.ConfigOf(0));
  ASSERT_TRUE(holder.held());
  auto* card = new CCardControl;
  EXPECT_EQ(card->m_nChipType, CHIP_NONE);
  EXPECT_EQ(card->m_hCard, nullptr);
  card->SelectInput(0, 0);
  EXPECT_EQ(cards.ReadReg(0, REG_INPUT_FORMAT), 0u);
  delete card;
}

}  // namespace
