// SPDX-License-Identifier: MIT
// The scan on Linux: the devices directory listed with getdents64, and what earlier scans read
// of it taken again where nothing has changed (PciIdentityCache).
#include "driver/pci_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "driver/sysfs_file.h"
#include "mx/posix/retry.h"
#include "pci_identity.h"

namespace mx::driver {
namespace {

PciIdentityCache::DirectoryStamp StampOf(const struct stat& info) {
  PciIdentityCache::DirectoryStamp stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.changedSeconds = info.st_ctim.tv_sec;
  stamp.changedNanoseconds = info.st_ctim.tv_nsec;
  stamp.modifiedSeconds = info.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return stamp;
}

// The names and inodes of a directory's entries, "." and ".." left out.
struct Listing {
  std::string raw;    // inode and name of each entry, in the directory's order
  std::string names;  // one after the other
  struct Entry {
    std::uint32_t offset, length;
    std::uint64_t inode;
  };
  std::vector<Entry> entries;
  std::string_view NameOf(const Entry& entry) const { return std::string_view(names).substr(entry.offset, entry.length); }
};

// Read with getdents64 itself: a directory stream would look at the descriptor three more times.
bool ListEntries(int fd, const std::string& path, Listing& listing, std::string& why) {
  alignas(dirent64) char buffer[16384];
  for (;;) {
    const ssize_t got = posix::RetryOnInterrupt([&] { return ::getdents64(fd, buffer, sizeof buffer); });
    if (got < 0) {
      why = "Cannot list " + path + ": " + SystemReason();
      return false;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        listing.entries.push_back({static_cast<std::uint32_t>(listing.names.size()),
                                   static_cast<std::uint32_t>(name.size()), entry->d_ino});
        listing.names += name;
        listing.raw.append(reinterpret_cast<const char*>(&entry->d_ino), sizeof entry->d_ino);
        listing.raw.append(name.data(), name.size() + 1);
      }
      at += entry->d_reclen;
    }
  }
  return true;
}

void SortByName(Listing& listing) {
  std::sort(listing.entries.begin(), listing.entries.end(), [&](const Listing::Entry& a, const Listing::Entry& b) {
    return listing.NameOf(a) < listing.NameOf(b);
  });
}

// The scan's answer from what the last scan saw, when the directory lists exactly as it did
// then and that scan read every entry it lists: the same entries under the same inodes have
// the same identities, so nothing needs to be looked at again. Nothing when it cannot.
std::optional<PciScan> FromLastScan(const PciIdentityCache::Seen& last, const Listing& listing,
                                    const std::string& devicesDir, std::optional<std::uint32_t> onlyVendor) {
  if (last.listing != listing.raw || last.entries.size() != listing.entries.size()) return std::nullopt;
  PciScan scan;
  for (const PciIdentityCache::Known& known : last.entries) {
    if (onlyVendor && known.vendor != *onlyVendor) continue;
    std::optional<PciAddress> address = ParsePciAddress(known.name);
    if (!known.device || !address) return std::nullopt;  // its device id is still to be read
    scan.devices.push_back(PciDevice{known.name, devicesDir + "/" + known.name, *address, known.vendor, *known.device});
  }
  return scan;
}

}  // namespace

std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, std::string& why,
                                      std::optional<std::uint32_t> onlyVendor, PciIdentityCache* cache,
                                      TreeHandle dir) {
  const std::string devicesDir = sysroot.PciDevicesDir();
  if (!dir.valid()) dir = OpenTreeFile(sysroot, devicesDir, O_RDONLY | O_DIRECTORY, TreeFileKind::Directory, why);
  if (!dir.valid()) return std::nullopt;
  Listing listing;
  PciIdentityCache::DirectoryStamp stamp;
  std::shared_ptr<const PciIdentityCache::Seen> last;
  if (cache != nullptr) {
    struct stat info {};
    if (::fstat(dir.get(), &info) != 0) {
      why = "Cannot look at " + devicesDir + ": " + SystemReason();
      return std::nullopt;
    }
    if (!ListEntries(dir.get(), devicesDir, listing, why)) return std::nullopt;
    stamp = StampOf(info);
    last = cache->Check(devicesDir, stamp, std::move(dir));  // held open by the cache from here on
    if (last) {
      if (std::optional<PciScan> same = FromLastScan(*last, listing, devicesDir, onlyVendor)) return same;
    }
  } else if (!ListEntries(dir.get(), devicesDir, listing, why)) {
    return std::nullopt;
  }
  SortByName(listing);
  static const std::vector<PciIdentityCache::Known> kNothing;
  const std::vector<PciIdentityCache::Known>& known = last ? last->entries : kNothing;  // sorted by name

  PciScan scan;
  std::vector<PciIdentityCache::Known> seen;  // what this scan knows, for the next
  seen.reserve(listing.entries.size());
  auto next = known.begin();
  for (const Listing::Entry& entry : listing.entries) {
    const std::string_view name = listing.NameOf(entry);
    const std::uint64_t inode = entry.inode;
    while (next != known.end() && next->name < name) ++next;
    const bool hit = next != known.end() && next->name == name && next->inode == inode;
    // A machine has dozens of devices; one of another maker that an earlier scan read costs
    // nothing more here.
    if (hit && onlyVendor && next->vendor != *onlyVendor) {
      seen.push_back(*next);
      continue;
    }
    std::string path = devicesDir + "/";
    path += name;
    std::optional<PciAddress> address = ParsePciAddress(name);
    if (!address) {
      scan.skipped.push_back(path + ": not a PCI device name (DDDD:BB:SS.F)");
      continue;
    }
    std::string reason;
    std::optional<std::uint32_t> vendor =
        hit ? std::optional<std::uint32_t>(next->vendor) : ReadIdentityWord(sysroot, path, "vendor", reason);
    // Those of other makers cost one small read each.
    if (vendor && onlyVendor && *vendor != *onlyVendor) {
      seen.push_back({std::string(name), inode, *vendor, std::nullopt});
      continue;
    }
    std::optional<std::uint32_t> deviceId = hit ? next->device : std::nullopt;
    if (vendor && !deviceId) deviceId = ReadIdentityWord(sysroot, path, "device", reason);
    if (!deviceId) {
      // Only an entry passed over is looked at more closely: a look at every device on every
      // scan would cost a system call each.
      std::string dirWhy;
      const bool isDir = OpenTreeFile(sysroot, path, O_PATH | O_DIRECTORY, TreeFileKind::Directory, dirWhy).valid();
      scan.skipped.push_back(isDir ? reason : dirWhy);
      continue;
    }
    seen.push_back({std::string(name), inode, *vendor, deviceId});
    scan.devices.push_back(PciDevice{std::string(name), std::move(path), *address, *vendor, *deviceId});
  }
  if (cache != nullptr) {
    cache->Store(devicesDir, stamp,
                 std::make_shared<const PciIdentityCache::Seen>(PciIdentityCache::Seen{std::move(listing.raw), std::move(seen)}));
  }
  return scan;
}

}  // namespace mx::driver
