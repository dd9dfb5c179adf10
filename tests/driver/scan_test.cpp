// SPDX-License-Identifier: MIT
// Opening the channel, the version, and the scan: matching devices in sorted directory order.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver/sysroot.h"

#include "driver_fixture.h"

namespace mx::testing {
namespace {

using mx::vcard::VirtualCard;

// Checks the way from a root path to a list of cards: how Sysroot builds and opens paths, how
// directory names become PCI addresses and locations, and which devices a scan reports in which
// order. The Sysroot and address tests call the driver's functions directly. Most of the ScanTest
// cases build a tree from CardAt cards, add broken entries where needed, and then scan through a
// Channel; the vendor filter is tested on ScanPciDevices itself, whose result also lists the
// entries it skipped.
VirtualCard CardAt(const std::string& name, std::uint32_t vendor, std::uint32_t device) {
  VirtualCard card = Bt878();
  card.name = name;
  card.vendor = vendor;
  card.device = device;
  // The cards all start from the same Bt878(), so without this they would share one uio value.
  card.uio.reset();
  return card;
}

class ScanTest : public DriverTest {};

TEST(SysrootTest, RootStandsForSlash) {
  struct Case {
    const char* root;
    const char* devices;
    const char* uio;
  } cases[] = {
      {"/", "/sys/bus/pci/devices", "/dev/uio0"},
      {"/tmp/tree", "/tmp/tree/sys/bus/pci/devices", "/tmp/tree/dev/uio0"},
      {"/tmp/tree//", "/tmp/tree/sys/bus/pci/devices", "/tmp/tree/dev/uio0"},
      {"rel", "rel/sys/bus/pci/devices", "rel/dev/uio0"},
  };
  for (const Case& c : cases) {
    mx::driver::Sysroot sysroot(c.root);
    EXPECT_EQ(sysroot.PciDevicesDir(), c.devices) << c.root;
    EXPECT_EQ(sysroot.DevNode("uio0"), c.uio) << c.root;
    EXPECT_EQ(sysroot.DeviceDir("0000:01:08.0"), std::string(c.devices) + "/0000:01:08.0");
  }
  ScopedSysroot empty("");
  EXPECT_EQ(mx::driver::Sysroot::FromEnvironment().PciDevicesDir(), "/sys/bus/pci/devices") << "empty is unset";
}

// A rename anywhere on the system while openat2 walks a ".." makes the kernel answer EAGAIN;
// a tree's link through ".." (as a device's driver link is) must open all the same.
TEST(SysrootTest, ALinkThroughDotDotOpensWhileRenamesRaceIt) {
  // A writable array, because mkdtemp puts the name it chose in place of the X characters.
  char pattern[] = "/tmp/muxaphon-rename-race-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path top = pattern;
  const std::filesystem::path tree = top / "tree";
  std::filesystem::create_directories(tree / "sys/bus/pci/devices/0000:01:08.0");
  std::filesystem::create_directories(tree / "sys/bus/pci/drivers/bttv");
  std::ofstream(tree / "sys/bus/pci/drivers/bttv/bind") << "x";
  // The target is resolved from the directory holding the link: two steps up from
  // devices/0000:01:08.0 is sys/bus/pci, and from there drivers/bttv.
  std::filesystem::create_directory_symlink("../../drivers/bttv", tree / "sys/bus/pci/devices/0000:01:08.0/driver");
  std::ofstream(top / "a") << "a";

  std::atomic<bool> stop{false};
  std::thread renamer([&] {
    const std::string a = (top / "a").string(), b = (top / "b").string();
    while (!stop.load()) {
      // The file moved to and fro lies beside the tree, so the renames never touch the path being
      // opened; they only disturb the walk over "..".
      if (::rename(a.c_str(), b.c_str()) == 0) ::rename(b.c_str(), a.c_str());
    }
  });
  const mx::driver::Sysroot sysroot(tree.string());
  const std::string path = sysroot.DeviceDir("0000:01:08.0") + "/driver/bind";
  // Failures are counted and judged after the join. An ASSERT inside the loop would return with
  // the thread still joinable, and destroying it then ends the whole process.
  int failures = 0, lastError = 0;
  for (int i = 0; i < 20000; ++i) {
    const int fd = sysroot.Open(path, O_RDONLY);
    if (fd < 0) {
      ++failures;
      // Saved at once, since later calls may overwrite errno.
      lastError = errno;
    } else {
      ::close(fd);
    }
  }
  // The thread uses stop and top by reference and renames inside top, so it has to end before the
  // directory is removed.
  stop = true;
  renamer.join();
  std::filesystem::remove_all(top);
  EXPECT_EQ(failures, 0) << "last error " << lastError;
}

TEST(PciAddressTest, DirectoryNamesAndLocationsRoundTrip) {
  for (const char* name : {"0000:00:00.0", "0000:01:08.0", "0001:ff:1f.7", "ffff:00:00.0"}) {
    auto address = mx::driver::ParsePciAddress(name);
    ASSERT_TRUE(address) << name;
    EXPECT_EQ(mx::driver::FormatPciAddress(*address), name);
    EXPECT_EQ(mx::driver::AddressOf(mx::driver::LocationOf(*address)), address) << name;
  }
  // In order: no function, slot 0x20 above the highest 0x1f, function 8 above 7, a capital hex
  // digit, a five-digit domain, wrong separators, nothing at all, and a letter that is not
  // hexadecimal.
  for (const char* name : {"0000:01:08", "0000:01:20.0", "0000:01:08.8", "0000:01:0A.0", "10000:01:08.0",
                           "0000-01-08.0", "", "x000:01:08.0"}) {
    EXPECT_FALSE(mx::driver::ParsePciAddress(name)) << name;
  }
}

// Each Channel() is a temporary that opens afresh, so it sees the directories made just before it.
TEST_F(ScanTest, ChannelOpensOnlyWhenTheDevicesDirectoryExists) {
  EXPECT_FALSE(Channel().valid()) << "no tree yet";
  std::filesystem::create_directories(root() + "/sys/bus/pci");
  EXPECT_FALSE(Channel().valid()) << "no devices directory";
  std::filesystem::create_directories(root() + "/sys/bus/pci/devices");
  EXPECT_TRUE(Channel().valid());
}

TEST_F(ScanTest, VersionIsAtLeast400) {
  MakeTree({});
  Channel channel;
  DRV_VERSION_REC version;
  // Zeroed so that a call which succeeds without filling in the version fails the comparison
  // below.
  std::memset(&version, 0, sizeof version);
  EXPECT_TRUE(channel.Call(DRV_CODE_GET_VERSION, version));
  EXPECT_GE(version.dwVersion, 400u);
}

TEST_F(ScanTest, FindsMatchingDevicesInSortedDirectoryOrder) {
  // Created out of order, among devices that must not match and entries that are no devices.
  MakeTree({CardAt("0001:00:01.0", 0x109e, 0x036e), CardAt("0000:02:00.0", 0x109e, 0x036e),
            CardAt("0000:01:08.0", 0x109e, 0x0350), CardAt("0000:01:0a.0", 0x109e, 0x036e),
            CardAt("0000:01:09.0", 0x8086, 0x036e), CardAt("0000:01:0b.0", 0x109e, 0x036f)});
  std::filesystem::create_directories(root() + "/sys/bus/pci/devices/not-a-device");
  WriteWholeFile(root() + "/sys/bus/pci/devices/0000:03:00.0", "a file, not a directory\n");

  Channel channel;
  ASSERT_TRUE(channel.valid());
  DRV_SCAN_REC scan = channel.Scan(0x109e, 0x036e);
  ASSERT_EQ(scan.dwCards, 3u);
  // Sorted by domain first, then bus and slot, so 0001:00:01.0 comes last although its bus is the
  // lowest.
  const std::string expected[] = {"0000:01:0a.0", "0000:02:00.0", "0001:00:01.0"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(scan.cardSlot[i].dwBus, LocationOf(expected[i]).dwBus) << expected[i];
    EXPECT_EQ(scan.cardSlot[i].dwSlot, LocationOf(expected[i]).dwSlot) << expected[i];
    EXPECT_EQ(scan.cardSlot[i].dwFunction, LocationOf(expected[i]).dwFunction) << expected[i];
    EXPECT_EQ(scan.cardId[i].dwVendorId, 0x109eu);
    EXPECT_EQ(scan.cardId[i].dwDeviceId, 0x036eu);
  }
  // Locations of different domains differ.
  EXPECT_NE(scan.cardSlot[0].dwBus, scan.cardSlot[2].dwBus);

  EXPECT_EQ(channel.Scan(0x109e, 0x0350).dwCards, 1u);
  EXPECT_EQ(channel.Scan(0x109e, 0x036f).dwCards, 1u);
  EXPECT_EQ(channel.Scan(0x109e, 0x0351).dwCards, 0u);
  EXPECT_EQ(channel.Scan(0x8086, 0x036e).dwCards, 1u);
}

TEST_F(ScanTest, AVendorScanLeavesOtherVendorsOutAndStillPassesOverBrokenEntries) {
  MakeTree({CardAt("0000:00:00.0", 0x8086, 0x1237), CardAt("0000:01:08.0", 0x109e, 0x036e),
            CardAt("0000:01:09.0", 0x8086, 0x036e), CardAt("0000:01:0a.0", 0x109e, 0x0350)});
  WriteWholeFile(root() + "/sys/bus/pci/devices/0000:03:00.0", "a file, not a directory\n");
  std::filesystem::remove(root() + "/sys/bus/pci/devices/0000:01:0a.0/device");
  const mx::driver::Sysroot sysroot(root());
  struct Case {
    // No value means all vendors. The file entry counts as skipped in every row, since its vendor
    // cannot be read; the Bt848 still has its vendor file, so a scan for 0x8086 leaves it out
    // before its lost device file matters.
    std::optional<std::uint32_t> vendor;
    std::vector<std::string> listed;
    std::size_t skipped;
  } cases[] = {
      {std::nullopt, {"0000:00:00.0", "0000:01:08.0", "0000:01:09.0"}, 2},
      {0x109e, {"0000:01:08.0"}, 2},
      {0x8086, {"0000:00:00.0", "0000:01:09.0"}, 1},  // the broken Bt848 is another vendor's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor ? *c.vendor : 0u);
    mx::driver::Refusal why;
    std::optional<mx::driver::PciScan> scan = mx::driver::ScanPciDevices(sysroot, why, c.vendor);
    ASSERT_TRUE(scan) << why.Text();
    std::vector<std::string> listed;
    for (const mx::driver::PciDevice& device : scan->devices) listed.push_back(device.name);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(scan->skipped.size(), c.skipped) << "the file entry, and the Bt848 without a device file";
  }
}

TEST_F(ScanTest, ReportsAtMostThirtyCardsTheFirstInOrder) {
  std::vector<VirtualCard> cards;
  for (unsigned i = 0; i < 32; ++i) {
    // Sixteen slots on each of buses 1 and 2. The thirtieth card, i = 29, is at bus 1 + 29 / 16 =
    // 2 and slot 29 % 16 = 13; the two after it must be left out.
    cards.push_back(CardAt(mx::driver::FormatPciAddress({0, 1 + i / 16, i % 16, 0}), 0x109e, 0x036e));
  }
  MakeTree(cards);
  Channel channel;
  DRV_SCAN_REC scan = channel.Scan(0x109e, 0x036e);
  ASSERT_EQ(scan.dwCards, 30u);
  EXPECT_EQ(scan.cardSlot[29].dwBus, 2u);
  EXPECT_EQ(scan.cardSlot[29].dwSlot, 13u);
}

TEST_F(ScanTest, RecordOfTheWrongSizeIsRefusedAndLeftAlone) {
  MakeTree({Bt878()});
  Channel channel;
  DRV_SCAN_REC scan;
  // A fill pattern that no real count would match, so a write to dwCards by the refused call shows
  // as something other than 0x77777777.
  std::memset(&scan, 0x77, sizeof scan);
  scan.dwVendorId = 0x109e;
  scan.dwDeviceId = 0x036e;
  EXPECT_FALSE(channel.Call(DRV_CODE_GET_VERSION, scan));  // a scan record is no version record
  EXPECT_EQ(scan.dwCards, 0x77777777u);
}

}  // namespace
}  // namespace mx::testing
