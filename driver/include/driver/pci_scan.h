// SPDX-License-Identifier: MIT
// Scan and identity: the PCI devices of a sysroot, in the sorted order of their directory names.
#pragma once

#include <cstdint>
#include <map>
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

// The identities earlier scans read, for later scans to take instead of reading them again: an
// entry is read again only when its name or its inode (as the directory listing gives it; on
// Windows its file index) is new, so a device removed or added in between is seen, and an inode
// the file system hands to another device under another name is read afresh. A devices
// directory that is not the one of the last scan (another inode, or changed since) is read
// afresh as a whole, so a tree rebuilt in place, whose entries may get the freed inodes again, is
// seen too. The cache holds the last listed directory open, so that no directory made later can
// have its inode number. Identity files rewritten inside an entry that keeps its inode are not
// seen; sysfs never rewrites them. Safe to share between threads.
class PciIdentityCache {
 public:
  // What tells one devices directory from another at the same path, and from itself before it
  // changed.
  struct DirectoryStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool operator==(const DirectoryStamp&) const = default;
  };
  struct Known {
    std::string name;         // the entry's name in the devices directory
    std::uint64_t inode = 0;  // on Windows its file index
    std::uint32_t vendor = 0;
    std::optional<std::uint32_t> device;  // read only for the vendor a scan asked for
  };
  // What one scan saw: the listing as the directory gave it (inodes and names, in its order),
  // and the entries whose identity read, sorted by name.
  struct Seen {
    std::string listing;
    std::vector<Known> entries;
  };
  // What the last scan of DEVICESDIR saw, if STAMP is the stamp it was read under; nothing
  // otherwise (and it is forgotten). Keeps LISTED, the directory's descriptor, open until the
  // next check.
  std::shared_ptr<const Seen> Check(const std::string& devicesDir, const DirectoryStamp& stamp, TreeHandle listed);
  // What a scan under STAMP saw of DEVICESDIR: it replaces what was known, unless another scan
  // has checked another stamp since.
  void Store(const std::string& devicesDir, const DirectoryStamp& stamp, std::shared_ptr<const Seen> seen);
  // What the last scan saw of the entry at ENTRYPATH, whatever its inode.
  std::optional<Known> Find(const std::string& entryPath) const;

 private:
  struct Listed {
    DirectoryStamp stamp;
    TreeHandle fd;
    std::shared_ptr<const Seen> seen;
  };

  static constexpr std::size_t kListedDirectories = 4;  // a process has one devices directory, tests a few
  mutable std::mutex m_mutex;
  std::map<std::string, Listed> m_listed;  // by the devices directory's path
};

// Every device directory whose name and identity files read cleanly, sorted by name. Fails,
// with WHY, only when the devices directory itself cannot be read. With ONLY_VENDOR, devices of
// other vendors are left out (neither listed nor passed over) after a read of their vendor file.
// With CACHE, identities of entries it knows are taken from it, and what is read is kept there.
// DEVICESDIR, when valid, is the devices directory opened for reading just before.
std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, Refusal& why,
                                      std::optional<std::uint32_t> onlyVendor = std::nullopt,
                                      PciIdentityCache* cache = nullptr, TreeHandle devicesDir = TreeHandle());

// The identity of one device directory.
bool ReadPciIdentity(const Sysroot& sysroot, const std::string& dir, std::uint32_t& vendor, std::uint32_t& device,
                     Refusal& why);

}  // namespace mx::driver
