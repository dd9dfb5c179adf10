// SPDX-License-Identifier: MIT
// One reading of the tree per process in the Windows build too: the driver service reads each
// device's identity once and answers later scans from it, keyed by the entry's name and the
// file id the directory listing gives; a device added, removed, replaced or renamed is seen.
#include <btdrv/btdrv.h>

#include "win32_tree.h"

namespace mx::testing {
namespace {

constexpr DWORD kBt848 = Bt8x8ChipOfNumber(848)->wDeviceId;

class Win32ScanCacheTest : public Win32DriverTest {
 protected:
  // Each count opens a channel of its own, as each probe of the program does.
  static DWORD Count(DWORD device) { return BTDRV_CountCards(BT8X8_VENDOR_ID, device); }
  static void SetDeviceId(const fs::path& dir, DWORD device) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04lx\n", static_cast<unsigned long>(device));
    WriteAll(dir / "device", text);
  }
};

// What sysfs never does, shown to say what the cache holds: identity files rewritten inside an
// entry that keeps its name and file id are not read again.
TEST_F(Win32ScanCacheTest, AnEntryKeepingItsNameAndFileIdIsNotReadAgain) {
  MakeBt878();
  EXPECT_EQ(Count(kBt878), 1u);
  SetDeviceId(card(), kBt848);
  EXPECT_EQ(Count(kBt878), 1u) << "taken from what the first scan read";
  EXPECT_EQ(Count(kBt848), 0u);
}

TEST_F(Win32ScanCacheTest, DevicesAddedOrRemovedBetweenScansAreSeen) {
  MakeBt878();
  EXPECT_EQ(Count(kBt878), 1u);
  WriteBt878(devices() / "0000:02:00.0");
  EXPECT_EQ(Count(kBt878), 2u);
  fs::remove_all(card());
  EXPECT_EQ(Count(kBt878), 1u);
}

TEST_F(Win32ScanCacheTest, AnEntryRenamedOrReplacedUnderItsNameIsReadAgain) {
  MakeBt878();
  EXPECT_EQ(Count(kBt878), 1u);
  // The same directory, so the same file id, now another device at another address.
  const fs::path renamed = devices() / "0000:03:00.0";
  fs::rename(card(), renamed);
  SetDeviceId(renamed, kBt848);
  EXPECT_EQ(Count(kBt878), 0u);
  EXPECT_EQ(Count(kBt848), 1u);

  // A new directory made while the old one still exists, so it cannot have the old file id.
  const fs::path replacement = root / "replacement";
  fs::copy(renamed, replacement, fs::copy_options::recursive);
  SetDeviceId(replacement, kBt878);
  fs::remove_all(renamed);
  fs::rename(replacement, renamed);
  EXPECT_EQ(Count(kBt848), 0u);
  EXPECT_EQ(Count(kBt878), 1u);
}

}  // namespace
}  // namespace mx::testing
