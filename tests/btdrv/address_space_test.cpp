// SPDX-License-Identifier: MIT
// Address spaces: which base-address register each registered memory or I/O item is matched to,
// and the size mask it gets.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "card_fixture.h"

namespace mx::test {
namespace {

// A resource item as the driver reports it; the base is the plain address or port, without the
// flag bits a register carries.
struct Item {
  DWORD type;
  DWORD base;
  DWORD bytes = 0x100;
};
Item Mem(DWORD base, DWORD bytes = 0x100) { return {DRV_RES_MEMORY, base, bytes}; }
Item Io(DWORD base, DWORD bytes = 0x20) { return {DRV_RES_IO, base, bytes}; }

// An expected match: the entry's index follows the register's place in kAllRegisters, and the
// item's index its place in the case's list.
struct Space {
  DWORD index;  // space entry
  DWORD item;
  DWORD isMemory;
};

struct SpaceCase {
  const char* name;
  std::map<DWORD, DWORD> config;  // configuration register offset -> value
  std::vector<Item> items;
  std::vector<Space> spaces;       // the active entries; every other one stays all zero
  std::vector<DWORD> configReads;  // the registers read, in order
};

// Lists the offsets in the order they were asked for, and fails the test if any configuration
// access is a write or not four bytes wide.
std::vector<DWORD> ConfigReads(const ScriptedDriver& driver) {
  std::vector<DWORD> offsets;
  for (const DriverEvent& call : driver.CallsWith(DRV_CODE_CONFIG_ACCESS)) {
    const auto rec = call.SentAs<DRV_CONFIG_REC>();
    EXPECT_EQ(rec.fIsRead, 1u);
    EXPECT_EQ(rec.dwBytes, 4u);
    offsets.push_back(rec.dwOffset);
  }
  return offsets;
}

// One card with the case's configuration registers and resource items.
void AddCardOf(ScriptedDriver& driver, const SpaceCase& c) {
  driver.AddCard(0, 9);
  // Registers are set by offset, so a case lists just those that matter to it.
  for (const auto& [offset, value] : c.config) driver.SetConfig(offset, value);
  for (const Item& item : c.items) {
    if (item.type == DRV_RES_MEMORY) {
      // The user address 0x1000 is a mere number here: the tests in this file make no register
      // access through it.
      driver.AddMemoryItem(item.base, item.bytes, ItemGrant{kTransAddr, 0x1000, 0});
    } else {
      driver.AddIoItem(item.base, item.bytes);
    }
  }
}

// The six base-address registers and the expansion ROM register, in search order. The position is
// the space entry, so 0x30 leads to entry 6.
const std::vector<DWORD> kAllRegisters = {0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x30};

// Items are taken in order, and each searches the registers from 0x10 until one matches. A
// register already matched is passed over without another read: with equal bases in 0x10 and 0x1C,
// the first item reads 0x10 and the second 0x14, 0x18 and 0x1C. An item that finds nothing reads
// all the free registers and does not fail the open as long as another item matches.
TEST(AddressSpaceTest, ItemsMatchTheRegistersThatDecodeThem) {
  // clang-format off
  const std::vector<SpaceCase> cases = {
      {"memory on bits 0 to 3 cleared", {{0x10, 0xE4000000}}, {Mem(0xE4000000)}, {{0, 0, 1}}, {0x10}},
      {"memory register with bit 3 (prefetchable) set", {{0x10, 0xE4000008}}, {Mem(0xE4000000)}, {{0, 0, 1}}, {0x10}},
      {"memory register with type bits 1 to 3 set", {{0x14, 0xE400000E}}, {Mem(0xE4000000)}, {{1, 0, 1}},
       {0x10, 0x14}},
      {"I/O on bits 0 and 1 cleared", {{0x18, 0x0000D001}}, {Io(0xD000)}, {{2, 0, 0}}, {0x10, 0x14, 0x18}},
      {"I/O register with bit 1 set", {{0x10, 0x0000D003}}, {Io(0xD000)}, {{0, 0, 0}}, {0x10}},
      {"I/O register is not matched by a memory item", {{0x10, 0xE4000001}, {0x14, 0xE4000000}},
       {Mem(0xE4000000)}, {{1, 0, 1}}, {0x10, 0x14}},
      {"memory register is not matched by an I/O item", {{0x10, 0x0000D000}, {0x14, 0x0000D001}}, {Io(0xD000)},
       {{1, 0, 0}}, {0x10, 0x14}},
      {"I/O bits 2 and 3 take part in the port base", {{0x10, 0x0000D00D}, {0x14, 0x0000D001}}, {Io(0xD000)},
       {{1, 0, 0}}, {0x10, 0x14}},
      {"expansion ROM register at 0x30", {{0x30, 0xC0000000}}, {Mem(0xC0000000)}, {{6, 0, 1}}, kAllRegisters},
      {"two items, one register with their base", {{0x10, 0xE4000000}}, {Mem(0xE4000000), Mem(0xE4000000)},
       {{0, 0, 1}}, kAllRegisters},
      {"two items, two registers with their base", {{0x10, 0xE4000000}, {0x1C, 0xE4000000}},
       {Mem(0xE4000000), Mem(0xE4000000)}, {{0, 0, 1}, {3, 1, 1}}, {0x10, 0x14, 0x18, 0x1C}},
      {"unmatched item before a matched one", {{0x14, 0xE5000000}}, {Mem(0xE4000000), Mem(0xE5000000)},
       {{1, 1, 1}}, {0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x30, 0x10, 0x14}},
      {"memory and I/O side by side", {{0x10, 0xE4000000}, {0x14, 0x0000D001}}, {Io(0xD000), Mem(0xE4000000)},
       {{0, 1, 1}, {1, 0, 0}}, {0x10, 0x14, 0x10}},
  };
  // clang-format on
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDriver driver;
    AddCardOf(driver, c);
    BTDRV_HANDLE h = nullptr;
    ASSERT_EQ(BTDRV_Open(&h, kVendor, kDevice, 0, 0), TRUE) << BTDRV_ErrorText;
    for (DWORD j = 0; j < BTDRV_SPACES; ++j) {
      SCOPED_TRACE(j);
      BTDRV_ADDR_SPACE expected{};
      for (const Space& s : c.spaces) {
        // The mask is copied from the handle itself, so it is not tested for active entries here;
        // the size mask test below does that.
        if (s.index == j) expected = {s.item, h->addrSpace[j].dwSizeMask, s.isMemory, 1};
      }
      EXPECT_EQ(h->addrSpace[j].fActive, expected.fActive);
      EXPECT_EQ(h->addrSpace[j].dwItemIndex, expected.dwItemIndex);
      EXPECT_EQ(h->addrSpace[j].fIsMemory, expected.fIsMemory);
      EXPECT_EQ(BTDRV_IsSpaceActive(h, j), static_cast<BOOL>(expected.fActive));
      // The accessor leads to the very item the space was matched to, and to none for the others.
      EXPECT_EQ(BTDRV_SpaceItem(h, j), expected.fActive != 0 ? &h->cardReg.Card.Item[expected.dwItemIndex] : nullptr);
      // An entry without an item must keep a zero mask too, not one left from a failed match.
      if (expected.fActive == 0) {
        EXPECT_EQ(h->addrSpace[j].dwSizeMask, 0u);
      }
    }
    // The exact order of reads is compared, which shows where each search stopped and that the
    // next began at the front again.
    EXPECT_EQ(ConfigReads(driver), c.configReads);
    BTDRV_Close(h);
  }
}

// The open fails when no item at all finds a register. A matching base is not enough: the
// register's bit 0 must agree with the item's type. Without any memory or I/O item the registers
// are not even read.
TEST(AddressSpaceTest, ItemsThatMatchNoRegisterFailOpen) {
  const std::vector<SpaceCase> cases = {
      {"memory item, I/O register with its base", {{0x10, 0xE4000001}}, {Mem(0xE4000000)}, {}, kAllRegisters},
      {"I/O item, memory register with its base", {{0x10, 0x0000D000}}, {Io(0xD000)}, {}, kAllRegisters},
      {"memory item, no register with its base", {{0x10, 0xE5000000}}, {Mem(0xE4000000)}, {}, kAllRegisters},
      {"no memory or I/O item", {{0x10, 0xE4000000}}, {}, {}, {}},
  };
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDriver driver;
    AddCardOf(driver, c);
    // The sentinel shows that a failed open leaves the caller's variable as it was, rather than
    // setting it to null.
    BTDRV_HANDLE h = Sentinel();
    EXPECT_EQ(BTDRV_Open(&h, kVendor, kDevice, 0, 0), FALSE);
    EXPECT_EQ(h, Sentinel());
    EXPECT_STREQ(BTDRV_ErrorText, "error - card does not have all items expected for BTDRV\n");
    EXPECT_EQ(ConfigReads(driver), c.configReads);
  }
}

// The size is rounded up to a power of two before one is taken off: 257 becomes 512 and gives 511,
// while 256 stays and gives 255. Sizes 0 and 1 give 0. Above 0x80000000 the next power would no
// longer fit in 32 bits, so the mask stops at 0x7FFFFFFF.
TEST(AddressSpaceTest, SizeMaskIsTheNextPowerOfTwoMinusOneAtMostThirtyOneBits) {
  const struct {
    DWORD bytes;
    DWORD mask;
  } cases[] = {
      {0, 0},
      {1, 0},
      {2, 1},
      {3, 3},
      {256, 255},
      {257, 511},
      {0x1000, 0xFFF},
      {0x7FFFFFFF, 0x7FFFFFFF},
      {0x80000000, 0x7FFFFFFF},
      {0x80000001, 0x7FFFFFFF},
      {0xFFFFFFFF, 0x7FFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The mask depends on the size alone, so each size is tried with both item types and must give
    // the same result.
    for (DWORD type : {DRV_RES_MEMORY, DRV_RES_IO}) {
      ScriptedDriver driver;
      driver.AddCard(0, 9);
      if (type == DRV_RES_MEMORY) {
        driver.SetConfig(0x10, 0xE4000000);
        driver.AddMemoryItem(0xE4000000, c.bytes, ItemGrant{kTransAddr, 0x1000, 0});
      } else {
        // The port base 0xD000 with bit 0 set for I/O; without that bit the item would match
        // nothing and the open would fail.
        driver.SetConfig(0x10, 0xD001);
        driver.AddIoItem(0xD000, c.bytes);
      }
      BTDRV_HANDLE h = nullptr;
      ASSERT_EQ(BTDRV_Open(&h, kVendor, kDevice, 0, 0), TRUE);
      // Register 0x10 holds the item's base, so the match is in entry 0.
      EXPECT_EQ(h->addrSpace[0].dwSizeMask, c.mask);
      BTDRV_Close(h);
    }
  }
}

}  // namespace
}  // namespace mx::test
