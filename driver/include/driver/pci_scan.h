// SPDX-License-Identifier: MIT
// Scan and identity: the PCI devices of a sysroot, in the sorted order of their directory names.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/refusal.h"
#include "btdrv/drv_records.h"
#include "driver/sysroot.h"
#include "driver/tree_handle.h"

namespace mx::driver {

// A device's address as its sysfs directory is named: "DDDD:BB:SS.F" in lower-case hex.
struct PciAddress {
  std::uint32_t domain = 0;  // at most 0xffff: the address must fit a card tag (card_tag.h)
  std::uint32_t bus = 0;
  std::uint32_t slot = 0;      // 0 to 31
  std::uint32_t function = 0;  // 0 to 7
  bool operator==(const PciAddress&) const = default;
};

std::optional<PciAddress> ParsePciAddress(std::string_view name);
std::string FormatPciAddress(const PciAddress& address);

// The location the driver records carry: the domain rides in the bus word above the bus number,
// so that the triple identifies the directory on machines with several domains.
DRV_PCI_LOCATION LocationOf(const PciAddress& address);
std::optional<PciAddress> AddressOf(const DRV_PCI_LOCATION& location);

struct PciDevice {
  std::string name;  // the directory name
  std::string dir;   // its path
  PciAddress address;
  std::uint32_t vendor = 0;
  std::uint32_t device = 0;
};

struct PciScan {
  std::vector<PciDevice> devices;
  std::vector<std::string> skipped;  // one line per entry passed over, saying why
};

// The last scan of the driver service's channels, for the next to take instead of reading the
// tree again: the four probe opens of a run read it once. It is taken again only for the same
// devices directory and vendor when the directory's stamp and its listing (each entry's name and
// inode, on Windows its file index, in the directory's order) are as they were; any change reads
// the whole directory afresh. So a device added, removed, renamed or replaced is seen, and so is
// a tree rebuilt in place, whose entries may get the freed inodes again: its devices directory
// cannot, as the one last listed is held open. Identity files rewritten inside an entry that
// keeps its name and inode are not seen; sysfs never rewrites them. Safe to share between threads.
class LastPciScan {
 public:
  // What tells a devices directory from another at the same path, and from itself before it
  // changed.
  struct DirectoryStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool operator==(const DirectoryStamp&) const = default;
  };
  // What a scan was asked for and listed.
  struct Listed {
    std::string devicesDir;
    std::optional<std::uint32_t> onlyVendor;
    DirectoryStamp stamp;
    std::string listing;  // the file id and name of each entry, in the directory's order
    bool operator==(const Listed&) const = default;
  };

  // The last scan, if it was asked for and listed what LISTED says.
  std::optional<PciScan> Find(const Listed& listed) const;
  // Keeps SCAN as the answer to LISTED, and DIR, the directory it listed, open until the next.
  void Keep(Listed listed, TreeHandle dir, PciScan scan);
  // The last scan found a device in DEVICEDIR, so its identity files read cleanly.
  bool Found(const std::string& deviceDir) const;

 private:
  mutable std::mutex m_mutex;
  Listed m_listed;
  TreeHandle m_dir;
  std::optional<PciScan> m_scan;
};

// Every device directory whose name and identity files read cleanly, sorted by name. Fails,
// with WHY, only when the devices directory itself cannot be read. With ONLY_VENDOR, devices of
// other vendors are left out (neither listed nor passed over) after a read of their vendor file.
// With LAST, the scan it keeps is taken when nothing has changed, and this scan is kept there.
// DEVICESDIR, when valid, is the devices directory opened for reading just before.
std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, Refusal& why,
                                      std::optional<std::uint32_t> onlyVendor = std::nullopt,
                                      LastPciScan* last = nullptr, TreeHandle devicesDir = TreeHandle());

// The identity of one device directory.
bool ReadPciIdentity(const Sysroot& sysroot, const std::string& dir, std::uint32_t& vendor, std::uint32_t& device,
                     Refusal& why);

}  // namespace mx::driver
