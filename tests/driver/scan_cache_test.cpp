// SPDX-License-Identifier: MIT
// One scan per process: the driver service answers later scans from the last one while the
// devices directory lists the same entries under the same inodes; every scan lists it again.
// And a card's description from the card information call serves its registration.
#include <sys/stat.h>

#include <filesystem>

#include "driver_fixture.h"

namespace mx::testing {
namespace {

namespace fs = std::filesystem;

class ScanCacheTest : public DriverTest {
 protected:
  // The device's names that a scan on a fresh channel finds for the chip.
  std::vector<std::string> Found(std::uint32_t device) {
    Channel channel;
    DRV_SCAN_REC scan = channel.Scan(BT8X8_VENDOR_ID, device);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < scan.dwCards && i < DRV_MAX_CARDS; ++i) {
      names.push_back(mx::driver::FormatPciAddress(*mx::driver::AddressOf(scan.cardSlot[i])));
    }
    return names;
  }
  std::uint64_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_ino;
  }
  void SetDeviceId(const std::string& dir, std::uint32_t device) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x\n", device);
    WriteWholeFile(dir + "/device", text);
  }
  const std::uint32_t kBt848 = Bt8x8ChipOfNumber(848)->wDeviceId;
};

TEST_F(ScanCacheTest, DevicesAddedOrRemovedBetweenScansAreSeen) {
  MakeTree({Bt878(0)});
  EXPECT_EQ(Found(kBt878), std::vector<std::string>{Bt878(0).name});

  std::string why;
  ASSERT_TRUE(mx::vcard::AddCard(root(), Bt878(1), why)) << why;
  EXPECT_EQ(Found(kBt878), (std::vector<std::string>{Bt878(0).name, Bt878(1).name}));

  fs::remove_all(DeviceDir(Bt878(0).name));
  EXPECT_EQ(Found(kBt878), std::vector<std::string>{Bt878(1).name});
}

// What sysfs never does, shown to say what the cache holds: identity files rewritten inside an
// entry that keeps its name and inode are not read again.
TEST_F(ScanCacheTest, AnEntryKeepingItsNameAndInodeIsNotReadAgain) {
  MakeTree({Bt878(0)});
  EXPECT_EQ(Found(kBt878).size(), 1u);
  SetDeviceId(DeviceDir(Bt878(0).name), kBt848);
  EXPECT_EQ(Found(kBt878).size(), 1u) << "taken from what the first scan read";
  EXPECT_EQ(Found(kBt848).size(), 0u);
}

TEST_F(ScanCacheTest, AnInodeUnderAnotherNameIsReadAgain) {
  MakeTree({Bt878(0)});
  const std::string before = DeviceDir(Bt878(0).name);
  EXPECT_EQ(Found(kBt878).size(), 1u);
  const std::uint64_t inode = InodeOf(before);

  // The same directory, so the same inode, now another device at another address.
  const std::string after = DeviceDir("0000:03:00.0");
  fs::rename(before, after);
  SetDeviceId(after, kBt848);
  ASSERT_EQ(InodeOf(after), inode);
  EXPECT_TRUE(Found(kBt878).empty());
  EXPECT_EQ(Found(kBt848), std::vector<std::string>{"0000:03:00.0"});
}

TEST_F(ScanCacheTest, AnEntryReplacedUnderItsNameIsReadAgain) {
  MakeTree({Bt878(0)});
  const std::string dir = DeviceDir(Bt878(0).name);
  EXPECT_EQ(Found(kBt878).size(), 1u);
  const std::uint64_t inode = InodeOf(dir);

  // A new directory made while the old one still exists, so it cannot have the old inode.
  const std::string replacement = root() + "/replacement";
  fs::copy(dir, replacement, fs::copy_options::recursive);
  SetDeviceId(replacement, kBt848);
  fs::remove_all(dir);
  fs::rename(replacement, dir);
  ASSERT_NE(InodeOf(dir), inode);
  EXPECT_TRUE(Found(kBt878).empty());
  EXPECT_EQ(Found(kBt848), std::vector<std::string>{Bt878(0).name});
}

// A device the kernel is still adding has its directory before its files: a scan that could not
// read an entry's identity is not taken again, so the next one finds the device.
TEST_F(ScanCacheTest, AnEntryWhoseIdentityDidNotReadIsReadAgain) {
  MakeTree({Bt878(0)});
  const std::string vendor = FileOf(Bt878(0).name, "vendor");
  fs::rename(vendor, vendor + ".later");
  EXPECT_TRUE(Found(kBt878).empty());
  fs::rename(vendor + ".later", vendor);
  EXPECT_EQ(Found(kBt878), std::vector<std::string>{Bt878(0).name});
}

// A tree removed and made again at once at the same path may get the freed inodes back, even for
// its devices directory: the directory's inode generation (or its times) tells the new tree.
TEST_F(ScanCacheTest, ATreeRebuiltInPlaceIsReadAfresh) {
  for (unsigned round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(root());
    mx::vcard::VirtualCard card = Bt878(0);
    card.device = round % 2 == 0 ? kBt878 : kBt848;
    MakeTree({card});
    EXPECT_EQ(Found(kBt878).size(), round % 2 == 0 ? 1u : 0u);
    EXPECT_EQ(Found(kBt848).size(), round % 2 == 0 ? 0u : 1u);
  }
}

// The service keeps the root open for the process; a root moved aside, with another tree moved
// to its path, is the other tree from the next channel on.
TEST_F(ScanCacheTest, ARootMovedAsideForAnotherTreeIsOpenedAfresh) {
  MakeTree({Bt878(0)});
  EXPECT_EQ(Found(kBt878).size(), 1u);
  const std::string other = root() + "-other", aside = root() + "-aside";
  mx::vcard::VirtualCard card = Bt878(0);
  card.device = kBt848;
  std::string why;
  ASSERT_TRUE(mx::vcard::CreateTree(other, {card}, false, why)) << why;
  fs::rename(root(), aside);
  fs::rename(other, root());
  EXPECT_TRUE(Found(kBt878).empty());
  EXPECT_EQ(Found(kBt848), std::vector<std::string>{Bt878(0).name});
  fs::remove_all(aside);
}

// The information call opens the region files the registration maps; one that shrank in between
// is refused all the same, never mapped past its end.
TEST_F(ScanCacheTest, ARegionFileThatShrankAfterItsDescriptionIsNotRegistered) {
  MakeTree({Bt878(0)});
  Channel channel;
  DRV_CARD_INFO_REC info = channel.Resources(LocationOf(Bt878(0).name));
  ASSERT_EQ(info.Card.dwItems, 2u);
  fs::resize_file(FileOf(Bt878(0).name, "resource0"), 16);
  EXPECT_EQ(channel.Lock(info.Card).hCard, 0u);
}

TEST_F(ScanCacheTest, TheRegistrationReadsTheCardAgainNotAsItsInformationCallDescribedIt) {
  MakeTree({Bt878(0)});
  const std::string name = Bt878(0).name;
  Channel channel;
  DRV_CARD_INFO_REC info = channel.Resources(LocationOf(name));
  ASSERT_EQ(info.Card.dwItems, 2u);
  const std::string resource = ReadWholeFile(FileOf(name, "resource"));
  WriteWholeFile(FileOf(name, "resource"), "garbled\n");
  EXPECT_EQ(channel.Lock(info.Card).hCard, 0u) << "a resource file that no longer reads refuses the card";

  WriteWholeFile(FileOf(name, "resource"), resource);
  DRV_REGISTRATION_REC reg = channel.Lock(info.Card);
  EXPECT_NE(reg.hCard, 0u);
  channel.Release(reg);
}

}  // namespace
}  // namespace mx::testing
