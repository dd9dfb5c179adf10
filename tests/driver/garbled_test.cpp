// SPDX-License-Identifier: MIT
// A tree whose files are missing or malformed, one at a time: the driver skips the card or
// answers what can be answered, and never crashes or maps past the end of a file.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "driver_fixture.h"

namespace mx::testing {
namespace {

namespace fs = std::filesystem;

// The outcome a row expects of the registration; the test compares it with whether hCard came back
// nonzero. Granted is also expected in rows that list no resources at all, so it says nothing
// about what the card offers.
enum class Lock { Granted, Refused };

// One row of the table. The optional hook comes last with a null default, so most rows can leave
// it out of their braces.
struct GarbledCase {
  const char* what;
  std::function<void(const std::string& dir)> garble;  // before the scan
  std::uint32_t cardsFound;
  // Compared index by index with the driver's list, so the order counts: memory before interrupt.
  std::vector<std::uint32_t> itemTypes;  // of the resource list
  Lock lock;
  // Runs once the resource list has been read, which makes that list stale by the time it is
  // handed back for the lock.
  std::function<void(const std::string& dir)> betweenResourcesAndLock = nullptr;
};

void Write(const std::string& dir, const char* file, const std::string& text) {
  WriteWholeFile(dir + "/" + file, text);
}
// fs::remove only returns false when there is no such file, so a misspelled name would leave the
// tree intact without an error here.
void Remove(const std::string& dir, const char* file) { fs::remove(dir + "/" + file); }
// SIZE has to be below the file's present length, since truncate also extends files. A failed
// assertion returns from this helper alone; the calling test runs on, already marked as failed.
void Shorten(const std::string& dir, const char* file, off_t size) {
  ASSERT_EQ(::truncate((dir + "/" + file).c_str(), size), 0);
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<GarbledCase>& Cases() {
  constexpr auto M = DRV_RES_MEMORY;
  constexpr auto I = DRV_RES_INTERRUPT;
  // clang-format off
  static const std::vector<GarbledCase> cases = {
      {"intact", [](const std::string&) {}, 1, {M, I}, Lock::Granted},
      {"vendor missing", [](const std::string& d) { Remove(d, "vendor"); }, 0, {}, Lock::Granted},
      {"vendor not a number", [](const std::string& d) { Write(d, "vendor", "hello\n"); }, 0, {}, Lock::Granted},
      {"vendor empty", [](const std::string& d) { Write(d, "vendor", ""); }, 0, {}, Lock::Granted},
      {"vendor wider than 16 bits", [](const std::string& d) { Write(d, "vendor", "0x1109e\n"); }, 0, {}, Lock::Granted},
      {"device without 0x", [](const std::string& d) { Write(d, "device", "036e\n"); }, 0, {}, Lock::Granted},
      {"device huge", [](const std::string& d) { Write(d, "device", std::string(100000, '7')); }, 0, {}, Lock::Granted},
      {"resource missing", [](const std::string& d) { Remove(d, "resource"); }, 1, {}, Lock::Granted},
      {"resource garbage", [](const std::string& d) { Write(d, "resource", "zap\n"); }, 1, {}, Lock::Granted},
      {"resource line of two numbers", [](const std::string& d) { Write(d, "resource", "0xe0000000 0xe0000fff\n"); },
       1, {}, Lock::Granted},
      {"resource ends before it starts",
       [](const std::string& d) { Write(d, "resource", "0x00000000e0000fff 0x00000000e0000000 0x0000000000000200\n"); },
       1, {}, Lock::Granted},
      {"resource longer than any sysfs file", [](const std::string& d) { Write(d, "resource", std::string(8192, '0')); },
       1, {}, Lock::Granted},
      {"region above 4 GiB",
       [](const std::string& d) {
         // The start, 0x100000000, is the first address that 32 bits cannot hold. The row expects
         // the memory item to be dropped while the interrupt item stays and the lock is still
         // granted.
         Write(d, "resource", "0x0000000100000000 0x0000000100000fff 0x0000000000040200\n");
       },
       1, {I}, Lock::Granted},
      {"region larger than its file", [](const std::string& d) { Shorten(d, "resource0", 100); }, 1, {I}, Lock::Granted},
      // resource0 carries the card's lock: without it there is no card to hold.
      {"region file missing", [](const std::string& d) { Remove(d, "resource0"); }, 1, {I}, Lock::Refused},
      {"region file a directory",
       [](const std::string& d) {
         // The regular file has to go first, because create_directory cannot replace it.
         Remove(d, "resource0");
         fs::create_directory(d + "/resource0");
       },
       1, {I}, Lock::Refused},
      {"irq missing", [](const std::string& d) { Remove(d, "irq"); }, 1, {M}, Lock::Granted},
      {"irq not a number", [](const std::string& d) { Write(d, "irq", "sixteen\n"); }, 1, {M}, Lock::Granted},
      {"irq negative", [](const std::string& d) { Write(d, "irq", "-1\n"); }, 1, {M}, Lock::Granted},
      {"irq zero", [](const std::string& d) { Write(d, "irq", "0\n"); }, 1, {M}, Lock::Granted},
      {"config missing", [](const std::string& d) { Remove(d, "config"); }, 1, {M, I}, Lock::Refused},
      {"config without the command register", [](const std::string& d) { Shorten(d, "config", 5); }, 1, {M, I},
       Lock::Refused},
      {"config short", [](const std::string& d) { Shorten(d, "config", 10); }, 1, {M, I}, Lock::Granted},
      {"directory vanishes before the lock", [](const std::string&) {}, 1, {M, I}, Lock::Refused,
       [](const std::string& d) { fs::remove_all(d); }},
      {"region file shrinks before the lock", [](const std::string&) {}, 1, {M, I}, Lock::Refused,
       [](const std::string& d) { Shorten(d, "resource0", 0); }},
      // The registration reads the card's files again: it registers the card as it is now.
      {"irq changes before the lock", [](const std::string&) {}, 1, {M, I}, Lock::Refused,
       [](const std::string& d) { Write(d, "irq", "17\n"); }},
      {"resource garbled before the lock", [](const std::string&) {}, 1, {M, I}, Lock::Refused,
       [](const std::string& d) { Write(d, "resource", "zap\n"); }},
  };
  // clang-format on
  return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GarbledCase; failures then show the row's text instead of raw bytes.
void PrintTo(const GarbledCase& c, std::ostream* out) { *out << c.what; }

class GarbledTreeTest : public DriverTest, public ::testing::WithParamInterface<GarbledCase> {};

TEST_P(GarbledTreeTest, DriverSkipsOrRefusesWithoutCrashing) {
  const GarbledCase& c = GetParam();
  const auto card = Bt878();
  MakeTree({card});
  const std::string dir = DeviceDir(card.name);
  // Done before the channel opens, so the driver's scan meets the tree already damaged.
  c.garble(dir);

  Channel channel;
  ASSERT_TRUE(channel.valid());
  DRV_SCAN_REC scan = channel.Scan(BT8X8_VENDOR_ID, kBt878);
  ASSERT_EQ(scan.dwCards, c.cardsFound);

  // Whether found or not, every later step runs on the card's location.
  DRV_CARD_INFO_REC info = channel.Resources(LocationOf(card.name));
  // Fatal on a mismatch, because the loop below indexes Item by the expected size. A card the scan
  // skipped must give an empty list here.
  ASSERT_EQ(info.Card.dwItems, c.itemTypes.size());
  for (std::size_t i = 0; i < c.itemTypes.size(); ++i) EXPECT_EQ(info.Card.Item[i].dwType, c.itemTypes[i]);
  if (c.betweenResourcesAndLock) c.betweenResourcesAndLock(dir);

  DRV_REGISTRATION_REC reg = channel.Lock(info.Card);
  // Not fatal, so the remaining calls run on a refused registration too.
  EXPECT_EQ(reg.hCard != 0, c.lock == Lock::Granted);
  for (std::uint32_t i = 0; i < info.Card.dwItems; ++i) {
    if (reg.hCard == 0 && reg.Card.Item[i].dwType == DRV_RES_MEMORY) {
      EXPECT_EQ(reg.Card.Item[i].I.Mem.dwUserAddr, 0u) << "a refused registration maps nothing";
    }
  }
  (void)channel.ReadConfig(LocationOf(card.name), 0x10);
  // Outlives both transfers, which receive its address. Their results are dropped because rows
  // differ in whether the region is reachable; what counts is that the process survives.
  std::uint32_t value = 0;
  (void)channel.Transfer(42, 0xe0000000u, 4, reinterpret_cast<std::uintptr_t>(&value));
  (void)channel.Transfer(45, 0xe0000000u, 4, reinterpret_cast<std::uintptr_t>(&value));
  // Called even when hCard is 0, so releasing a refused registration is exercised as well.
  channel.Release(reg);
}

// Ten bytes leave offsets 0 to 9. The word at 4 is whole, the word at 8 has only bytes 8 and 9,
// and 0x10 lies wholly beyond. ReadConfig presets its result to 0x5a5a5a5a, so all ones must have
// come from the driver.
TEST_F(DriverTest, ShortConfigReadsAllOnesPastItsEnd) {
  const auto card = Bt878();
  MakeTree({card});
  Shorten(DeviceDir(card.name), "config", 10);
  Channel channel;
  EXPECT_EQ(channel.ReadConfig(LocationOf(card.name), 0x04), 0x02800006u) << "command and status";
  EXPECT_EQ(channel.ReadConfig(LocationOf(card.name), 0x08), 0xffffffffu) << "only two bytes of this word remain";
  EXPECT_EQ(channel.ReadConfig(LocationOf(card.name), 0x10), 0xffffffffu);
}

// Each row becomes a test of its own with a fresh fixture, and so a fresh tree.
INSTANTIATE_TEST_SUITE_P(EachFileInTurn, GarbledTreeTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<GarbledCase>& param) {
                           std::string name;
                           for (const char* p = param.param.what; *p != '\0'; ++p) {
                             // GoogleTest accepts only letters, digits and underscores in a name,
                             // and names must be unique: "irq zero" becomes "irq_zero", so two
                             // rows may not differ in punctuation alone. The cast is needed
                             // because isalnum is undefined for negative char values.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace mx::testing
