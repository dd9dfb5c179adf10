// SPDX-License-Identifier: MIT
// Configuration space access and transfers on memory and I/O ranges.
#include <sys/stat.h>

#include "driver_fixture.h"

namespace mx::testing {
namespace {

// These tests drive a driver channel directly and compare what it returns with the bytes of the
// virtual card's config and resource0 files. Configuration accesses name a device location and an
// offset, while transfers take a command number, an address, a byte count and a buffer address or
// data word. A transfer needs a registration first: memory addresses build on the base that the
// registration returns, I/O addresses on the port number given to the card. Releasing the
// registration ends access to its range. The refused cases matter as much as the others, since
// they must leave both the buffer and the file as they were.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at = 0) {
  std::uint32_t value = 0;
  if (bytes.size() >= at + 4) std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

class ConfigTest : public DriverTest {};

TEST_F(ConfigTest, ReadsAndWritesFourBytesOfTheConfigFile) {
  const auto card = Bt878();
  MakeTree({card});
  Channel channel;
  const DRV_PCI_LOCATION at = LocationOf(card.name);
  EXPECT_EQ(channel.ReadConfig(at, 0x00), 0x036e109eu);
  EXPECT_EQ(channel.ReadConfig(at, 0x10), 0xe0000008u) << "BAR0: 32-bit prefetchable memory";
  EXPECT_EQ(channel.ReadConfig(at, 0x3c) & 0xffffu, 0x0110u) << "interrupt line 16, pin A";

  // Offset 0x40 is the first dword after the 64-byte standard header, so the write changes none of
  // the header's registers.
  channel.WriteConfig(at, 0x40, 0xa1b2c3d4u);
  EXPECT_EQ(Word(ReadBytes(FileOf(card.name, "config"), 0x40, 4)), 0xa1b2c3d4u);
  EXPECT_EQ(channel.ReadConfig(at, 0x40), 0xa1b2c3d4u);
}

TEST_F(ConfigTest, AccessesThatCannotBeCarriedOutReadAllOnesAndWriteNothing) {
  const auto card = Bt878();
  MakeTree({card});
  Channel channel;
  const DRV_PCI_LOCATION at = LocationOf(card.name);
  // The file has 256 bytes. 0xfd starts inside but would end at 0x101, 0x100 starts at the end,
  // and 0xfffffffc plus 4 wraps to 0 in 32 bits, so a bound check on the plain sum would let it
  // through.
  for (std::uint32_t offset : {0xfdu, 0x100u, 0xfffffffcu}) {
    EXPECT_EQ(channel.ReadConfig(at, offset), 0xffffffffu) << offset;
    channel.WriteConfig(at, offset, 0);
  }
  struct stat info {};
  ASSERT_EQ(::stat(FileOf(card.name, "config").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 256) << "a write past the end must not grow the file";
  EXPECT_EQ(channel.ReadConfig(LocationOf("0000:05:00.0"), 0), 0xffffffffu) << "no such device";
}

using TransferTest = DriverTest;

// One row serves both directions: for a write DATA is the source, for a read it is the expected
// result. AFTER is compared in both cases, so a read that disturbed the region would also show.
struct MemoryCase {
  std::uint32_t code;
  std::uint32_t offset;
  std::uint32_t bytes;
  std::uint32_t autoinc;
  std::vector<std::uint8_t> before;  // resource0 at OFFSET before the command
  std::vector<std::uint8_t> data;    // the buffer: what is written, or what a read must give
  std::vector<std::uint8_t> after;   // resource0 at OFFSET afterwards
};

TEST_F(TransferTest, MemoryCommandsMoveUnitsBetweenBufferAndMapping) {
  const auto card = Bt878();
  MakeTree({card});
  Channel channel;
  DRV_REGISTRATION_REC reg = channel.Register(card.name);
  ASSERT_NE(reg.hCard, 0u);
  // This base is valid until the registration is released; the transfers below address a register
  // as base plus its offset in resource0.
  const std::uint64_t base = reg.Card.Item[0].I.Mem.dwTransAddr;
  const std::string file = FileOf(card.name, "resource0");

  // In the row without auto-increment 7, 8 and 9 go in turn to offset 0x40, so 9 remains there and
  // the next two bytes stay 0. The last row ends exactly at 0xffc + 4 = 0x1000, the highest end
  // the region allows.
  const MemoryCase cases[] = {
      {43, 0x10, 2, 1, {0, 0}, {0xab, 0xcd}, {0xab, 0xcd}},
      {44, 0x20, 4, 1, {0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {45, 0x30, 8, 1, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {43, 0x40, 3, 0, {0, 0, 0}, {7, 8, 9}, {9, 0, 0}},  // no auto-increment: the same byte each time
      {40, 0x50, 3, 1, {9, 8, 7}, {9, 8, 7}, {9, 8, 7}},
      {41, 0x60, 4, 1, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {42, 0xffc, 4, 1, {4, 3, 2, 1}, {4, 3, 2, 1}, {4, 3, 2, 1}},  // the last word of the region
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "command " << c.code << " at " << c.offset);
    WriteBytes(file, c.offset, c.before.data(), c.before.size());
    // Codes from 43 up write, so they start with the data. Reads start from zeros, so the buffer
    // can match only if the command filled it.
    std::vector<std::uint8_t> buffer = c.code >= 43 ? c.data : std::vector<std::uint8_t>(c.data.size(), 0);
    EXPECT_TRUE(
        channel.Transfer(c.code, base + c.offset, c.bytes, reinterpret_cast<std::uintptr_t>(buffer.data()), c.autoinc));
    EXPECT_EQ(buffer, c.data);
    EXPECT_EQ(ReadBytes(file, c.offset, c.after.size()), c.after);
  }

  // The count is 0 and the fourth argument is the value, not the address of a buffer.
  EXPECT_TRUE(channel.Transfer(35, base + 0x80, 0, 0xdeadbeefu, 0));
  EXPECT_EQ(Word(ReadBytes(file, 0x80, 4)), 0xdeadbeefu) << "command 35 writes the data word itself";
  channel.Release(reg);
}

TEST_F(TransferTest, AddressesOutsideEveryRegisteredRangeDoNothing) {
  const auto card = Bt878();
  MakeTree({card});
  Channel channel;
  DRV_REGISTRATION_REC reg = channel.Register(card.name);
  ASSERT_NE(reg.hCard, 0u);
  const std::uint64_t base = reg.Card.Item[0].I.Mem.dwTransAddr;
  const std::string file = FileOf(card.name, "resource0");
  const std::vector<std::uint8_t> untouched = ReadBytes(file, 0, 0x1000);

  // Two rows start inside the region and run over its end: 0xffe + 4 = 0x1002 and 0xff0 + 32 =
  // 0x1010. Such a transfer must be refused whole, not cut short at the end.
  struct Outside {
    std::uint32_t code;
    std::uint64_t address;
    std::uint32_t bytes;
    // clang-format off
  } cases[] = {
      {42, base - 4, 4},       {42, base + 0xffe, 4},  // straddles the end
      {42, base + 0x1000, 4},  {45, base + 0xff0, 32}, {35, base + 0x1000, 0},
      {22, base, 4},  // an I/O command never reaches a memory range
      {42, 0, 4},              {99, base, 4},          // no such command
  };
  // clang-format on
  for (const Outside& c : cases) {
    // Eight words make 32 bytes, enough for the largest count in the table.
    std::uint32_t buffer[8] = {0x11111111u, 0x11111111u, 0x11111111u, 0x11111111u,
                               0x11111111u, 0x11111111u, 0x11111111u, 0x11111111u};
    EXPECT_FALSE(channel.Transfer(c.code, c.address, c.bytes, reinterpret_cast<std::uintptr_t>(buffer)))
        << c.code << " at " << c.address;
    EXPECT_EQ(buffer[0], 0x11111111u);
  }
  EXPECT_FALSE(channel.Transfer(42, base, 4, 0)) << "no buffer";
  EXPECT_EQ(ReadBytes(file, 0, 0x1000), untouched);

  // After the release the base is a mere number, and a transfer to it must be refused rather than
  // reach the old mapping.
  channel.Release(reg);
  std::uint32_t value = 1;
  EXPECT_FALSE(channel.Transfer(45, base, 4, reinterpret_cast<std::uintptr_t>(&value))) << "released";
  Channel other;
  EXPECT_FALSE(other.Transfer(45, base, 4, reinterpret_cast<std::uintptr_t>(&value))) << "another channel's range";
  EXPECT_EQ(ReadBytes(file, 0, 0x1000), untouched);
}

TEST_F(TransferTest, IoCommandsReadAndWriteTheRegionFileAtThePortOffset) {
  // Port 0xd000 corresponds to offset 0 of resource0, so port 0xd010 is checked at file offset
  // 0x10.
  const auto card = IoCard("0000:02:04.0", 0xd000);
  MakeTree({card});
  Channel channel;
  DRV_REGISTRATION_REC reg = channel.Register(card.name);
  ASSERT_NE(reg.hCard, 0u);
  ASSERT_EQ(reg.Card.Item[0].dwType, DRV_RES_IO);
  const std::string file = FileOf(card.name, "resource0");

  std::uint32_t word = 0x01020304u;
  EXPECT_TRUE(channel.Transfer(25, 0xd010, 4, reinterpret_cast<std::uintptr_t>(&word)));
  EXPECT_EQ(Word(ReadBytes(file, 0x10, 4)), 0x01020304u);
  std::uint16_t half = 0xbeef;
  EXPECT_TRUE(channel.Transfer(24, 0xd020, 2, reinterpret_cast<std::uintptr_t>(&half)));
  EXPECT_EQ(ReadBytes(file, 0x20, 2), (std::vector<std::uint8_t>{0xef, 0xbe}));
  std::uint8_t bytes[3] = {5, 6, 7};
  // The final 0 turns auto-increment off; the calls that omit this argument step through
  // consecutive ports, as the two-byte read at 0xd050 shows.
  EXPECT_TRUE(channel.Transfer(23, 0xd030, 3, reinterpret_cast<std::uintptr_t>(bytes), 0));
  EXPECT_EQ(ReadBytes(file, 0x30, 3), (std::vector<std::uint8_t>{7, 0, 0})) << "one port, written three times";
  EXPECT_TRUE(channel.Transfer(15, 0xd040, 0, 0xcafef00du, 0));
  EXPECT_EQ(Word(ReadBytes(file, 0x40, 4)), 0xcafef00du);

  // Stored low byte first, these give 0x11223344 as a dword at 0x50, 0x1122 as a word at 0x52, and
  // 0x44 then 0x33 as single bytes.
  const std::uint8_t stored[4] = {0x44, 0x33, 0x22, 0x11};
  WriteBytes(file, 0x50, stored, 4);
  std::uint32_t read32 = 0;
  EXPECT_TRUE(channel.Transfer(22, 0xd050, 4, reinterpret_cast<std::uintptr_t>(&read32)));
  EXPECT_EQ(read32, 0x11223344u);
  std::uint16_t read16 = 0;
  EXPECT_TRUE(channel.Transfer(21, 0xd052, 2, reinterpret_cast<std::uintptr_t>(&read16)));
  EXPECT_EQ(read16, 0x1122u);
  std::uint8_t read8[2] = {0, 0};
  EXPECT_TRUE(channel.Transfer(20, 0xd050, 2, reinterpret_cast<std::uintptr_t>(read8)));
  EXPECT_EQ(read8[0], 0x44);
  EXPECT_EQ(read8[1], 0x33);

  // The range covers ports 0xd000 to 0xd0ff. A dword at 0xd0fe would run two bytes past it, and
  // one at 0xcffc ends just where it begins.
  std::uint32_t outside = 0x99999999u;
  EXPECT_FALSE(channel.Transfer(22, 0xd0fe, 4, reinterpret_cast<std::uintptr_t>(&outside)));
  EXPECT_FALSE(channel.Transfer(22, 0xcffc, 4, reinterpret_cast<std::uintptr_t>(&outside)));
  EXPECT_FALSE(channel.Transfer(42, 0xd000, 4, reinterpret_cast<std::uintptr_t>(&outside))) << "memory command";
  EXPECT_EQ(outside, 0x99999999u);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0x100);
  channel.Release(reg);
}

}  // namespace
}  // namespace mx::testing
