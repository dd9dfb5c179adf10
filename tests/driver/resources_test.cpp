// SPDX-License-Identifier: MIT
// Card information from "resource" and "irq", and what registration fills in.
#include "driver_fixture.h"

namespace mx::testing {
namespace {

using mx::vcard::VirtualCard;

// Checks that the items a card information call returns follow from the card tree on disk, and
// that locking the card makes them usable. Each test writes its tree under root() before it opens
// a Channel and asks for Resources at a location; the table tests write it again for each row. The
// last test hands the returned card on to Lock and checks the mapping against resource0 in both
// directions.
struct ExpectedItem {
  std::uint32_t type;
  std::uint32_t base;  // physical base, port base, or the irq for an interrupt item
  std::uint32_t bytes;
};

struct ResourceCase {
  const char* what;
  VirtualCard card;
  std::vector<ExpectedItem> items;
};

// Keeps the identity of the standard Bt878 and replaces its regions and interrupt; with irq 0 the
// card gets no interrupt item.
VirtualCard WithRegions(std::vector<mx::vcard::VirtualRegion> regions, std::uint32_t irq) {
  VirtualCard card = Bt878();
  card.regions = std::move(regions);
  card.irq = irq;
  return card;
}

class ResourcesTest : public DriverTest {};

TEST_F(ResourcesTest, ListsOneItemPerRegionThenTheInterrupt) {
  // clang-format off
  const ResourceCase cases[] = {
      {"the standard Bt878", Bt878(), {{DRV_RES_MEMORY, 0xe0000000u, 0x1000}, {DRV_RES_INTERRUPT, 16, 0}}},
      {"I/O at BAR0, memory at BAR2, no interrupt",
       WithRegions({{0, true, 0xd000, 0x100, false}, {2, false, 0xf0001000u, 0x2000, false}}, 0),
       {{DRV_RES_IO, 0xd000, 0x100}, {DRV_RES_MEMORY, 0xf0001000u, 0x2000}}},
      {"only an interrupt", WithRegions({}, 11), {{DRV_RES_INTERRUPT, 11, 0}}},
      {"BAR5 memory", WithRegions({{5, false, 0xfe000000u, 0x1000, true}}, 0),
       {{DRV_RES_MEMORY, 0xfe000000u, 0x1000}}},
  };
  // clang-format on
  for (const ResourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    ASSERT_TRUE(mx::vcard::CreateTree(root(), {c.card}, true, why)) << why;
    Channel channel;
    DRV_CARD_INFO_REC info = channel.Resources(LocationOf(c.card.name));
    // Asserted, because the loop below indexes Item by the expected count and must not compare
    // items that were not reported.
    ASSERT_EQ(info.Card.dwItems, c.items.size());
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      const DRV_RESOURCE_ITEM& item = info.Card.Item[i];
      EXPECT_EQ(item.dwType, c.items[i].type) << "item " << i;
      if (item.dwType == DRV_RES_MEMORY) {
        EXPECT_EQ(item.I.Mem.dwPhysicalAddr, c.items[i].base);
        EXPECT_EQ(item.I.Mem.dwBytes, c.items[i].bytes);
      } else if (item.dwType == DRV_RES_IO) {
        EXPECT_EQ(item.I.IO.dwAddr, c.items[i].base);
        EXPECT_EQ(item.I.IO.dwBytes, c.items[i].bytes);
      } else {
        EXPECT_EQ(item.I.Int.dwInterrupt, c.items[i].base);
      }
    }
  }
}

TEST_F(ResourcesTest, UnknownLocationHasNoResources) {
  MakeTree({Bt878()});
  Channel channel;
  EXPECT_EQ(channel.Resources(LocationOf("0000:07:00.0")).Card.dwItems, 0u);
  // PCI slots end at 31 and functions at 7, so 99 and 42 can name no device; the location above is
  // well formed but has no entry.
  DRV_PCI_LOCATION nonsense{0xffffffffu, 99, 42};
  EXPECT_EQ(channel.Resources(nonsense).Card.dwItems, 0u);
}

// The resource file as the kernel writes it, and the spacings and lengths a tree may hold.
TEST_F(ResourcesTest, ReadsTheResourceFileWholeWhateverItsLengthAndSpacing) {
  // First address, last address and flags. The last address is inclusive, so the region has
  // 0xe0000fff - 0xe0000000 + 1 = 0x1000 bytes.
  const std::string bar0 = "0x00000000e0000000 0x00000000e0000fff 0x0000000000040200\n";
  const std::string unused = "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";
  std::string bridge = bar0;  // 17 lines, as a bridge has: more than one read of the file
  for (int i = 0; i < 16; ++i) bridge += unused;
  struct TextCase {
    const char* what;
    std::string text;
    // Empty where the text is refused: one bad line costs the card all its items, even the
    // interrupt, whose own file is untouched.
    std::vector<std::uint32_t> itemTypes;
  };
  // The control character's literal is split in two because a hex escape takes all the hex digits
  // after it: unsplit, \x1c would swallow the 0 of the next number.
  const TextCase cases[] = {
      {"seventeen lines", bridge, {DRV_RES_MEMORY, DRV_RES_INTERRUPT}},
      {"tabs and no final line feed", "0xe0000000\t0xe0000fff \t0x200", {DRV_RES_MEMORY, DRV_RES_INTERRUPT}},
      {"every blank of the C locale", " 0xe0000000\v0xe0000fff\f0x200\r\n", {DRV_RES_MEMORY, DRV_RES_INTERRUPT}},
      {"a control character that is no blank",
       "0xe0000000\x1c"
       "0xe0000fff 0x200\n",
       {}},
      {"a line of four numbers", bar0 + "0x0 0x0 0x0 0x0\n", {}},
      {"a bad line after many good ones", bridge + "0x0 0x0\n", {}},
      {"a blank line", bar0 + "\n" + unused, {}},
  };
  const VirtualCard card = Bt878();
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    ASSERT_TRUE(mx::vcard::CreateTree(root(), {card}, true, why)) << why;
    // Goes over the tree just made for this row, and before the information call that reads it.
    WriteWholeFile(FileOf(card.name, "resource"), c.text);
    Channel channel;
    DRV_CARD_INFO_REC info = channel.Resources(LocationOf(card.name));
    ASSERT_EQ(info.Card.dwItems, c.itemTypes.size());
    for (std::size_t i = 0; i < c.itemTypes.size(); ++i) EXPECT_EQ(info.Card.Item[i].dwType, c.itemTypes[i]);
    if (!c.itemTypes.empty()) {
      EXPECT_EQ(info.Card.Item[0].I.Mem.dwPhysicalAddr, 0xe0000000u);
    }
  }
}

TEST_F(ResourcesTest, RegistrationMapsMemoryOntoTheRegionFile) {
  VirtualCard card = Bt878();
  MakeTree({card});
  Channel channel;
  DRV_CARD_INFO_REC info = channel.Resources(LocationOf(card.name));
  DRV_REGISTRATION_REC reg = channel.Lock(info.Card);
  ASSERT_NE(reg.hCard, 0u);
  const DRV_RESOURCE_ITEM& memory = reg.Card.Item[0];
  ASSERT_EQ(memory.dwType, DRV_RES_MEMORY);
  ASSERT_NE(memory.I.Mem.dwUserAddr, 0u);
  EXPECT_NE(memory.I.Mem.dwTransAddr, 0u);
  // Regions come before the interrupt, so with the Bt878's single region the interrupt is item 1.
  EXPECT_NE(reg.Card.Item[1].I.Int.hInterrupt, 0u);

  // A store through the user-mode address is in resource0; a write to the file shows there.
  auto* registers = reinterpret_cast<volatile std::uint32_t*>(memory.I.Mem.dwUserAddr);
  // The pointer counts 32-bit words, so byte offset 0x200 is index 128; volatile keeps the
  // compiler from dropping the store.
  registers[0x200 / 4] = 0x00c0ffeeu;
  std::vector<std::uint8_t> stored = ReadBytes(FileOf(card.name, "resource0"), 0x200, 4);
  ASSERT_EQ(stored.size(), 4u);
  std::uint32_t value;
  std::memcpy(&value, stored.data(), 4);
  EXPECT_EQ(value, 0x00c0ffeeu);
  const std::uint32_t fromFile = 0x12345678u;
  WriteBytes(FileOf(card.name, "resource0"), 0x118, &fromFile, 4);
  EXPECT_EQ(registers[0x118 / 4], 0x12345678u);
  // Comes last, because releasing unmaps the region and registers would then dangle.
  channel.Release(reg);
}

}  // namespace
}  // namespace mx::testing
