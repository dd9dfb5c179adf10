// SPDX-License-Identifier: MIT
// A driver whose answers claim more than its records hold, or name what the layer does not know,
// never leads the layer outside its records (the sanitizer build shows any access that does).
#include <gtest/gtest.h>

#include <vector>

#include "card_fixture.h"

namespace mx::test {
namespace {

using HostileDriverTest = CardTest;

// A scan that claims 1000 cards and fills all 30 entries the record has.
void ScanClaimingThousandCards(void* record, DWORD) {
  auto* scan = static_cast<DRV_SCAN_REC*>(record);
  scan->dwCards = 1000;
  // The slot number repeats the entry index, so a later request shows which of the 30 entries an
  // open used.
  for (DWORD i = 0; i < DRV_MAX_CARDS; ++i) scan->cardSlot[i] = DRV_PCI_LOCATION{2, i, 0};
}

// The claimed count is cut to the record's capacity, and open checks its index against the cut
// value, not the claimed one.
TEST_F(HostileDriverTest, ScanCountAboveThirtyIsThirty) {
  AddStandardCard();
  driver.Answer(DRV_CODE_FIND_CARDS, ScanClaimingThousandCards);
  EXPECT_EQ(BTDRV_CountCards(kVendor, kDevice), DRV_MAX_CARDS);

  // 30 is the first index past the cut count, and 999 would pass a check against the claimed 1000.
  for (DWORD index : {30u, 999u, 1000u}) {
    EXPECT_EQ(Open(0, index), FALSE) << index;
    EXPECT_STREQ(BTDRV_ErrorText, "Card out of range of available cards\n");
  }
  driver.ClearLog();
  // Index 29 is the last one accepted. Its resource request must carry bus 2, slot 29, which shows
  // that the last entry is usable and not merely counted.
  ASSERT_EQ(Open(0, 29), TRUE);
  const auto info = driver.CallsWith(DRV_CODE_GET_RESOURCES).at(0).SentAs<DRV_CARD_INFO_REC>();
  EXPECT_EQ(info.pciSlot.dwBus, 2u);
  EXPECT_EQ(info.pciSlot.dwSlot, 29u);
  BTDRV_Close(handle);
}

TEST_F(HostileDriverTest, ItemCountAboveTwentyIsTwenty) {
  AddStandardCard();
  // The standard card already brings two items, memory and interrupt, so filling starts at 2 and
  // ends with a full list.
  for (DWORD i = 2; i < DRV_MAX_ITEMS; ++i) driver.AddIoItem(0x100 * i, 8);  // match no register
  const DRV_RESOURCE_LIST resources = driver.Resources();
  ASSERT_EQ(resources.dwItems, DRV_MAX_ITEMS);
  // The scripted answer takes the place of the driver's own, so it has to supply the whole list
  // along with the false count.
  driver.Answer(DRV_CODE_GET_RESOURCES, [resources](void* record, DWORD) {
    auto* info = static_cast<DRV_CARD_INFO_REC*>(record);
    info->Card = resources;
    info->Card.dwItems = 1000;
  });
  ASSERT_EQ(Open(), TRUE);
  const auto reg = driver.CallsWith(DRV_CODE_LOCK_CARD).at(0).SentAs<DRV_REGISTRATION_REC>();
  // The count is already cut when the list goes out for registration: 1000 arrives, 20 is sent.
  EXPECT_EQ(reg.Card.dwItems, DRV_MAX_ITEMS);
  EXPECT_EQ(handle->addrSpace[0].fActive, 1u);
  EXPECT_EQ(handle->Int.hInterrupt, kIntHandle);
  BTDRV_Close(handle);
}

// The driver answers the registration in the record the handle keeps, so it can replace a count
// that was cut earlier. The layer has to bound the count again after this call.
TEST_F(HostileDriverTest, RegistrationClaimingAThousandItemsIsReadAsTwenty) {
  AddStandardCard();
  driver.Answer(DRV_CODE_LOCK_CARD, [this](void* record, DWORD) {
    auto* reg = static_cast<DRV_REGISTRATION_REC*>(record);
    // This answer also replaces the normal grant, so the mapping address and the interrupt handle
    // are filled in here. Item 0 is the memory range and item 1 the interrupt.
    reg->Card.Item[0].I.Mem.dwUserAddr = UserAddress();
    reg->Card.Item[1].I.Int.hInterrupt = kIntHandle;
    reg->Card.dwItems = 1000;
    reg->hCard = 7;
  });
  ASSERT_EQ(Open(), TRUE);
  EXPECT_EQ(handle->addrSpace[0].dwItemIndex, 0u);
  BTDRV_WriteDword(handle, 0, 0x200, 0xA5A5A5A5u);
  EXPECT_EQ(BTDRV_ReadDword(handle, 0, 0x200), 0xA5A5A5A5u);
  BTDRV_Close(handle);
}

TEST_F(HostileDriverTest, ItemsOfUnknownTypeArePassedOverAndHandedBackUnchanged) {
  DRV_RESOURCE_ITEM odd{};
  odd.dwType = 7;
  odd.fNotSharable = 1;
  odd.I.IO.dwAddr = kMemBase;  // would match register 0x10 if taken for an item it knows
  odd.I.IO.dwBytes = 0xDEADBEEF;
  odd.I.IO.dwReserved[0] = 0x01020304;
  DRV_RESOURCE_ITEM worse = odd;
  worse.dwType = 0xFFFFFFFF;
  // The two odd items go in before the standard card, so they take indexes 0 and 1 and move the
  // memory item to index 2.
  driver.AddItem(odd);
  driver.AddItem(worse);
  AddStandardCard();
  ASSERT_EQ(Open(), TRUE);
  const auto reg = driver.CallsWith(DRV_CODE_LOCK_CARD).at(0).SentAs<DRV_REGISTRATION_REC>();
  // The byte comparison covers fNotSharable too. The layer clears that flag in interrupt items,
  // but must leave it at 1 in a type it does not know.
  EXPECT_EQ(std::memcmp(&reg.Card.Item[0], &odd, sizeof odd), 0);
  EXPECT_EQ(std::memcmp(&reg.Card.Item[1], &worse, sizeof worse), 0);
  EXPECT_EQ(driver.CallsWith(DRV_CODE_CONFIG_ACCESS).size(), 1u);  // only the memory item is matched
  EXPECT_EQ(handle->addrSpace[0].dwItemIndex, 2u);
  BTDRV_Close(handle);
}

TEST_F(HostileDriverTest, SpaceWhoseItemIndexLeadsOutsideTheListIsNotUsed) {
  AddStandardCard();
  driver.SetConfig(0x14, 0xD001);
  driver.AddIoItem(0xD000, 0x20);
  ASSERT_EQ(Open(), TRUE);
  driver.ClearLog();
  // DRV_MAX_ITEMS is the first index outside the array. The last value is the live item count, 3
  // here: still inside the array but past the filled entries, so a check against the array size
  // alone would let it through.
  for (DWORD bad : {DRV_MAX_ITEMS, 1000u, 0xFFFFFFFFu, handle->cardReg.Card.dwItems}) {
    SCOPED_TRACE(bad);
    for (DWORD space : {0u, 1u}) {
      const DWORD kept = handle->addrSpace[space].dwItemIndex;
      handle->addrSpace[space].dwItemIndex = bad;
      EXPECT_EQ(BTDRV_SpaceItem(handle, space), nullptr);
      EXPECT_EQ(BTDRV_ReadDword(handle, space, 0), 0xFFFFFFFFu);
      BTDRV_WriteDword(handle, space, 0, 1);
      std::uint8_t buffer[4] = {};
      BTDRV_Transfer(handle, space, 0, TRUE, buffer, sizeof buffer, BTDRV_WIDTH_BYTE);
      // The good index goes back before the next round, so that close finds the spaces as open
      // left them.
      handle->addrSpace[space].dwItemIndex = kept;
    }
  }
  // This covers I/O space 1, whose accesses are driver calls. Memory space 0 is accessed directly,
  // so for it the null item and the all-ones read carry the check.
  EXPECT_TRUE(driver.Calls().empty());
  BTDRV_Close(handle);
}

TEST_F(HostileDriverTest, MemorySpaceThatTheDriverDidNotMapIsNotTouched) {
  driver.AddCard(1, 5, 0);
  driver.SetConfig(0x10, kMemBase);
  // The grant has a transfer address but a user address of 0. Open still succeeds, so each access
  // has to check for the missing mapping itself.
  driver.AddMemoryItem(kMemBase, kMemBytes, ItemGrant{kTransAddr, 0, 0});
  ASSERT_EQ(Open(0), TRUE);
  EXPECT_EQ(BTDRV_ReadDword(handle, 0, 0x200), 0xFFFFFFFFu);
  BTDRV_WriteDword(handle, 0, 0x200, 1);  // would be a store to address 0x200
  BTDRV_Close(handle);
}

}  // namespace
}  // namespace mx::test
