// SPDX-License-Identifier: MIT
// Register and configuration access on an open card: memory spaces by plain loads and stores,
// I/O spaces and BTDRV_Transfer by one driver transfer each, inactive spaces not at all.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "card_fixture.h"

namespace mx::test {
namespace {

constexpr DWORD kPortBase = 0xD000;
constexpr DWORD kMemSpace = 0;
constexpr DWORD kIoSpace = 1;
constexpr DWORD kInactiveSpace = 2;

// Space 0 memory backed by `registers`, space 1 I/O at kPortBase, the rest inactive.
class AccessTest : public CardTest {
 protected:
  // The I/O register and its item must be in place before Open, which matches items to registers.
  // The log is cleared last, so the tests count their own driver calls and not those of the
  // opening.
  void SetUp() override {
    CardTest::SetUp();
    AddStandardCard();
    // Bit 0 marks a base-address register as I/O, so the register holds 0xD001 for port base
    // 0xD000. 0x14 is the second register, which makes this space 1.
    driver.SetConfig(0x14, kPortBase | 1u);
    driver.AddIoItem(kPortBase, 0x20);
    ASSERT_TRUE(Open());
    ASSERT_EQ(handle->addrSpace[kIoSpace].fActive, 1u);
    driver.ClearLog();
  }
  // The handle is closed first, because the base class then compares the number of open channels
  // with the number before the test.
  void TearDown() override {
    BTDRV_Close(handle);
    CardTest::TearDown();
  }

  // Reads the backing buffer directly, so a store is checked without relying on the read
  // accessors. The copy works at any offset, aligned or not.
  template <typename T>
  T Register(DWORD offset) {
    T value;
    std::memcpy(&value, registers + offset, sizeof value);
    return value;
  }
};

// The space is the test's own buffer, so each access can be checked in memory, while the empty log
// at the end shows that the driver took no part.
TEST_F(AccessTest, MemorySpaceIsPlainLoadsAndStoresWithoutDriverCalls) {
  BTDRV_WriteDword(handle, kMemSpace, 0x200, 0x12345678u);
  BTDRV_WriteWord(handle, kMemSpace, 0x118, 0xBEEF);
  BTDRV_WriteByte(handle, kMemSpace, 0x005, 0x5A);
  EXPECT_EQ(Register<DWORD>(0x200), 0x12345678u);
  EXPECT_EQ(Register<WORD>(0x118), 0xBEEF);
  EXPECT_EQ(registers[0x005], 0x5A);
  EXPECT_EQ(registers[0x004], 0);  // one unit of its width, no more

  // The lowest address holds the lowest byte: 11 22 33 44 reads as 0x44332211, and the word two
  // bytes further on is 33 44, or 0x4433.
  std::memcpy(registers + 0x010, "\x11\x22\x33\x44", 4);
  EXPECT_EQ(BTDRV_ReadDword(handle, kMemSpace, 0x010), 0x44332211u);
  EXPECT_EQ(BTDRV_ReadWord(handle, kMemSpace, 0x012), 0x4433);
  EXPECT_EQ(BTDRV_ReadByte(handle, kMemSpace, 0x011), 0x22);

  // The Reg4 pair takes no space or offset: it reaches the byte at offset 4 of the memory space.
  BTDRV_WriteReg4(handle, 0xA7);
  EXPECT_EQ(registers[0x004], 0xA7);
  EXPECT_EQ(BTDRV_ReadReg4(handle), 0xA7);
  EXPECT_TRUE(driver.Calls().empty());
}

// One accessor call and the single transfer command it must produce.
struct IoCase {
  const char* name;
  std::function<DWORD(BTDRV_HANDLE)> access;  // the value read, or 0 for writes
  DWORD command;
  DWORD bytes;
  DWORD expectRead;                // for reads, with the driver answering 0x89ABCDEF
  std::vector<std::uint8_t> data;  // for writes, what the transfer carried
};

// Each accessor has its own command number, 20 to 22 for reads and 23 to 25 for writes, rising
// with the width. The odd offset 3 shows that the port is passed on without being rounded to the
// width.
TEST_F(AccessTest, IoSpaceIsOneTransferOfTheAccessorsWidth) {
  // clang-format off
  const std::vector<IoCase> cases = {
      {"ReadByte", [](BTDRV_HANDLE h) { return DWORD{BTDRV_ReadByte(h, kIoSpace, 3)}; }, 20, 1, 0xEF, {}},
      {"ReadWord", [](BTDRV_HANDLE h) { return DWORD{BTDRV_ReadWord(h, kIoSpace, 3)}; }, 21, 2, 0xCDEF, {}},
      {"ReadDword", [](BTDRV_HANDLE h) { return BTDRV_ReadDword(h, kIoSpace, 3); }, 22, 4, 0x89ABCDEF, {}},
      {"WriteByte", [](BTDRV_HANDLE h) { BTDRV_WriteByte(h, kIoSpace, 3, 0x12); return DWORD{0}; }, 23, 1, 0,
       {0x12}},
      {"WriteWord", [](BTDRV_HANDLE h) { BTDRV_WriteWord(h, kIoSpace, 3, 0x1234); return DWORD{0}; }, 24, 2, 0,
       {0x34, 0x12}},
      {"WriteDword", [](BTDRV_HANDLE h) { BTDRV_WriteDword(h, kIoSpace, 3, 0x12345678); return DWORD{0}; }, 25, 4,
       0, {0x78, 0x56, 0x34, 0x12}},
  };
  // clang-format on
  driver.SetReadValue(0x89ABCDEF);
  for (const IoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, calls[0] would still be the first case's transfer and the count would grow
    // with each case.
    driver.ClearLog();
    // The driver offers the same four bytes each time, and a narrower read takes the low ones:
    // 0x89ABCDEF gives 0xEF as a byte and 0xCDEF as a word.
    EXPECT_EQ(c.access(handle), c.expectRead);
    const std::vector<DriverEvent> calls = driver.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, DRV_CODE_TRANSFER);
    EXPECT_EQ(calls[0].size, sizeof(DRV_TRANSFER_CMD));
    const auto cmd = calls[0].SentAs<DRV_TRANSFER_CMD>();
    EXPECT_EQ(cmd.cmdTrans, c.command);
    EXPECT_EQ(cmd.dwPort, kPortBase + 3u);
    EXPECT_EQ(cmd.dwBytes, c.bytes);
    EXPECT_EQ(cmd.fAutoinc, 1u);
    EXPECT_EQ(cmd.dwOptions, 0u);
    // The accessor supplies the data location itself, so the test can require no more than that it
    // is not null.
    EXPECT_NE(cmd.Data, DRV_ADDRESS{0});
    // For reads the expected list is empty; for writes it holds the value low byte first, so
    // 0x1234 travels as 34 12.
    EXPECT_EQ(calls[0].data, c.data);
  }
}

// The handler leaves the record and its data as they came, so the all-ones result must come from
// the accessor and not from the driver. The three logged calls show that the transfers were really
// attempted.
TEST_F(AccessTest, IoReadTheDriverDoesNotCarryOutGivesAllOnes) {
  driver.Answer(DRV_CODE_TRANSFER, [](void*, DWORD) {});
  EXPECT_EQ(BTDRV_ReadByte(handle, kIoSpace, 0), 0xFF);
  EXPECT_EQ(BTDRV_ReadWord(handle, kIoSpace, 0), 0xFFFF);
  EXPECT_EQ(BTDRV_ReadDword(handle, kIoSpace, 0), 0xFFFFFFFFu);
  EXPECT_EQ(driver.Calls().size(), 3u);
}

TEST_F(AccessTest, InactiveOrUnknownSpacesAndNullHandlesMakeNoCallAndReadAllOnes) {
  // The open card is tried with spaces it does not use, the null handle with every listed space,
  // including the two that are active on the card.
  for (BTDRV_HANDLE h : {handle, static_cast<BTDRV_HANDLE>(nullptr)}) {
    // Entry 6 belongs to the expansion ROM register, which this card does not use. The large
    // values check that the index is tested before it selects an entry.
    for (DWORD space : std::initializer_list<DWORD>{kInactiveSpace, 6u, 7u, 1000u, 0xFFFFFFFFu, kMemSpace, kIoSpace}) {
      if (h != nullptr && (space == kMemSpace || space == kIoSpace)) continue;
      SCOPED_TRACE(space);
      EXPECT_EQ(BTDRV_IsSpaceActive(h, space), FALSE);
      EXPECT_EQ(BTDRV_SpaceItem(h, space), nullptr);
      EXPECT_EQ(BTDRV_ReadByte(h, space, 0), 0xFF);
      EXPECT_EQ(BTDRV_ReadWord(h, space, 0), 0xFFFF);
      EXPECT_EQ(BTDRV_ReadDword(h, space, 0), 0xFFFFFFFFu);
      BTDRV_WriteByte(h, space, 0, 1);
      BTDRV_WriteWord(h, space, 0, 1);
      BTDRV_WriteDword(h, space, 0, 1);
      std::uint8_t buffer[4] = {};
      BTDRV_Transfer(h, space, 0, TRUE, buffer, sizeof buffer, BTDRV_WIDTH_BYTE);
    }
  }
  EXPECT_EQ(BTDRV_ReadReg4(nullptr), 0xFF);
  BTDRV_WriteReg4(nullptr, 1);
  EXPECT_EQ(BTDRV_ReadConfigDword(nullptr, 0), 0xFFFFFFFFu);
  BTDRV_WriteConfigDword(nullptr, 0, 1);
  EXPECT_EQ(BTDRV_FindAddressSpaces(nullptr), FALSE);
  EXPECT_TRUE(driver.Calls().empty());
  // A plain store would leave no trace in the driver's log, so the register buffer is checked as
  // well.
  for (std::uint8_t byte : registers) ASSERT_EQ(byte, 0);
}

// Memory commands are numbered by direction and width: 40 to 42 read bytes, words and dwords, 43
// to 45 write them. A word write is thus 43 + 1 = 44.
TEST_F(AccessTest, TransferOnMemorySendsMemoryCommandsAtTheTransferAddress) {
  std::uint8_t buffer[16] = {};
  for (DWORD width = 0; width <= 2; ++width) {
    for (BOOL read : {TRUE, FALSE}) {
      // Gives each combination its own number from 0 to 5; a word read, for example, shows as 1 *
      // 2 + 1 = 3.
      SCOPED_TRACE(width * 2 + static_cast<DWORD>(read));
      driver.ClearLog();
      BTDRV_Transfer(handle, kMemSpace, 0x40, read, buffer, sizeof buffer, width);
      const std::vector<DriverEvent> calls = driver.CallsWith(DRV_CODE_TRANSFER);
      ASSERT_EQ(calls.size(), 1u);
      const auto cmd = calls[0].SentAs<DRV_TRANSFER_CMD>();
      EXPECT_EQ(cmd.cmdTrans, (read ? 40u : 43u) + width);
      // The driver makes this access, so it needs the transfer address, here 0xF8A00040. The
      // address mapped for the program serves the plain loads and stores instead.
      EXPECT_EQ(cmd.dwPort, kTransAddr + 0x40);
      EXPECT_NE(cmd.dwPort, UserAddress() + 0x40);
      EXPECT_EQ(cmd.dwBytes, sizeof buffer);
      EXPECT_EQ(cmd.fAutoinc, 1u);
      // The caller's buffer is handed over directly, without a copy in between.
      EXPECT_EQ(cmd.Data, reinterpret_cast<DRV_ADDRESS>(buffer));
    }
  }
  driver.ClearLog();
  // Widths above 2 have no command. Added to 40 unchecked, a read of width 3 would become 43, the
  // byte write.
  for (DWORD width : {3u, 4u, 0xFFFFFFFFu}) BTDRV_Transfer(handle, kMemSpace, 0, TRUE, buffer, 4, width);
  EXPECT_TRUE(driver.Calls().empty());
}

// The word width selects command 20 + 1 = 21, while the byte count stays that of the whole buffer.
// The scripted value 0x04030201 is laid down low byte first and repeated, so eight bytes read 1 2
// 3 4 1 2 3 4.
TEST_F(AccessTest, TransferOnIoReadsIntoTheCallersBuffer) {
  driver.SetReadValue(0x04030201);
  std::uint8_t buffer[8] = {};
  BTDRV_Transfer(handle, kIoSpace, 8, TRUE, buffer, sizeof buffer, BTDRV_WIDTH_WORD);
  // at() throws when no transfer was logged, so the test fails there instead of reading past an
  // empty list.
  const auto cmd = driver.CallsWith(DRV_CODE_TRANSFER).at(0).SentAs<DRV_TRANSFER_CMD>();
  EXPECT_EQ(cmd.cmdTrans, 21u);
  EXPECT_EQ(cmd.dwPort, kPortBase + 8u);
  EXPECT_EQ(cmd.dwBytes, 8u);
  const std::uint8_t expected[8] = {1, 2, 3, 4, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);
}

TEST_F(AccessTest, ConfigurationAccessSendsSlotOffsetAndDirection) {
  driver.SetConfig(0x40, 0xCAFEF00D);
  EXPECT_EQ(BTDRV_ReadConfigDword(handle, 0x40), 0xCAFEF00Du);
  BTDRV_WriteConfigDword(handle, 0x44, 0x600DF00D);
  EXPECT_EQ(driver.Config(0x44), 0x600DF00Du);

  const std::vector<DriverEvent> calls = driver.Calls();
  ASSERT_EQ(calls.size(), 2u);
  // Call 0 is the read at 0x40 and call 1 the write at 0x44. Both must name bus 1, slot 5, where
  // the fixture put the card.
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(calls[k].code, DRV_CODE_CONFIG_ACCESS);
    EXPECT_EQ(calls[k].size, sizeof(DRV_CONFIG_REC));
    const auto rec = calls[k].SentAs<DRV_CONFIG_REC>();
    EXPECT_EQ(rec.pciSlot.dwBus, 1u);
    EXPECT_EQ(rec.pciSlot.dwSlot, 5u);
    EXPECT_EQ(rec.dwOffset, k == 0 ? 0x40u : 0x44u);
    EXPECT_EQ(rec.dwBytes, 4u);
    EXPECT_EQ(rec.fIsRead, k == 0 ? 1u : 0u);
    EXPECT_EQ(rec.dwReserved, 0u);
    EXPECT_NE(rec.pBuffer, nullptr);
  }
  // 0x600DF00D in memory order, lowest byte first.
  const std::vector<std::uint8_t> written = {0x0D, 0xF0, 0x0D, 0x60};
  EXPECT_EQ(calls[1].data, written);

  // With the request left unanswered, the read must give all ones and not the value stored at 0x40
  // before.
  driver.Answer(DRV_CODE_CONFIG_ACCESS, [](void*, DWORD) {});
  EXPECT_EQ(BTDRV_ReadConfigDword(handle, 0x40), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

// A memory space of 0x100 bytes in front of a larger buffer: an access past the space's end
// would show in the bytes behind it, which in a real mapping are no longer the card's.
class SmallSpaceTest : public CardTest {
 protected:
  // The buffer behind the space has kMemBytes, 0x1000 bytes, so an access past 0x100 still lands
  // in memory the test can inspect.
  static constexpr DWORD kSpaceBytes = 0x100;
  void SetUp() override {
    CardTest::SetUp();
    driver.AddCard(1, 5, 0);
    driver.SetConfig(0x10, kMemBase);
    driver.AddMemoryItem(kMemBase, kSpaceBytes, ItemGrant{kTransAddr, UserAddress(), 0});
    // This card has no interrupt item, so it is opened without the fixture's default option to use
    // the interrupt.
    ASSERT_TRUE(Open(0));
    driver.ClearLog();
  }
  void TearDown() override {
    BTDRV_Close(handle);
    CardTest::TearDown();
  }
};

TEST_F(SmallSpaceTest, AccessesPastTheEndOfAMemorySpaceDoNothingAndReadAllOnes) {
  // An access is inside when offset plus width is at most 0x100: 0xFC + 4 just fits, 0xFD + 4 =
  // 0x101 does not. The offsets near 0xFFFFFFFF catch a sum that wraps: 0xFFFFFFFC + 4 is 0 in 32
  // bits and would seem to fit.
  struct Case {
    DWORD offset;
    unsigned width;  // bytes
    bool inside;
  };
  // clang-format off
  const Case cases[] = {
      {0xFC, 4, true},         {0xFD, 4, false}, {0xFE, 2, true},        {0xFF, 2, false},
      {0xFF, 1, true},         {0x100, 1, false}, {0x100, 4, false},     {0x200, 4, false},
      {0xFFFFFFFCu, 4, false}, {0xFFFFFFFFu, 1, false}, {0xFFFFFFFEu, 2, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "offset 0x" << c.offset << ", " << c.width << " bytes");
    // Refilled for each case, since a write that lands leaves zeros. 0x5A differs both from the
    // zero written and from the all ones of a refused read.
    std::memset(registers, 0x5A, sizeof registers);
    DWORD read = 0;
    switch (c.width) {
      case 1:
        // The read comes before the write at each width; afterwards it would see the zeros just
        // written.
        read = BTDRV_ReadByte(handle, 0, c.offset);
        BTDRV_WriteByte(handle, 0, c.offset, 0);
        break;
      case 2:
        read = BTDRV_ReadWord(handle, 0, c.offset);
        BTDRV_WriteWord(handle, 0, c.offset, 0);
        break;
      default:
        read = BTDRV_ReadDword(handle, 0, c.offset);
        BTDRV_WriteDword(handle, 0, c.offset, 0);
        break;
    }
    // Four bytes are handled apart because shifting a 32-bit one by 32 is undefined. Two bytes
    // give (1 << 16) - 1 = 0xFFFF.
    const DWORD ones = c.width == 4 ? 0xFFFFFFFFu : (1u << (8 * c.width)) - 1;
    const DWORD pattern = 0x5A5A5A5Au & ones;
    EXPECT_EQ(read, c.inside ? pattern : ones);
    // Counts over the whole buffer, so a write that is too wide, misplaced or only partly refused
    // shows up wherever it lands.
    std::size_t changed = 0;
    for (std::uint8_t byte : registers) changed += byte != 0x5A ? 1 : 0;
    EXPECT_EQ(changed, c.inside ? c.width : 0u);
  }
  EXPECT_TRUE(driver.Calls().empty());
}

}  // namespace
}  // namespace mx::test
