// SPDX-License-Identifier: MIT
#include "driver/pci_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "driver/sysfs_file.h"
#include "mx/posix/digits.h"
#include "mx/posix/retry.h"

namespace mx::driver {
namespace {

// Exactly WIDTH lower-case hex digits: the kernel names its directories so, and a name in
// upper case would not be the one FormatPciAddress gives back.
std::optional<std::uint32_t> HexField(std::string_view text, std::size_t width) {
  if (text.size() != width) return std::nullopt;
  for (char c : text) {
    if (c >= 'A' && c <= 'F') return std::nullopt;
  }
  std::optional<std::uint64_t> value = posix::ParseDigits(text, 16);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::optional<PciAddress> ParsePciAddress(std::string_view name) {
  // DDDD:BB:SS.F
  if (name.size() != 12 || name[4] != ':' || name[7] != ':' || name[10] != '.') return std::nullopt;
  auto domain = HexField(name.substr(0, 4), 4);
  auto bus = HexField(name.substr(5, 2), 2);
  auto slot = HexField(name.substr(8, 2), 2);
  auto function = HexField(name.substr(11, 1), 1);
  if (!domain || !bus || !slot || !function || *slot > 31 || *function > 7) return std::nullopt;
  return PciAddress{*domain, *bus, *slot, *function};
}

std::string FormatPciAddress(const PciAddress& address) {
  char name[32];
  std::snprintf(name, sizeof name, "%04x:%02x:%02x.%x", address.domain, address.bus, address.slot,
                address.function);
  return name;
}

DRV_PCI_LOCATION LocationOf(const PciAddress& address) {
  return DRV_PCI_LOCATION{(address.domain << 8) | address.bus, address.slot, address.function};
}

std::optional<PciAddress> AddressOf(const DRV_PCI_LOCATION& location) {
  if (location.dwBus > 0xffffffu || location.dwSlot > 31 || location.dwFunction > 7) return std::nullopt;
  return PciAddress{location.dwBus >> 8, location.dwBus & 0xffu, location.dwSlot, location.dwFunction};
}

namespace {

// One 16-bit identity word from FILE of the device directory.
std::optional<std::uint32_t> ReadIdentityWord(const Sysroot& sysroot, const std::string& dir, const char* file,
                                              std::string& why) {
  std::optional<std::uint64_t> value = ReadHexFile(sysroot, dir + "/" + file, why);
  if (!value) return std::nullopt;
  if (*value > 0xffff) {
    why = dir + ": vendor or device id wider than 16 bits";
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

bool ReadPciIdentity(const std::string& dir, std::uint32_t& vendor, std::uint32_t& device, std::string& why) {
  return ReadPciIdentity(RealMachine(), dir, vendor, device, why);
}

bool ReadPciIdentity(const Sysroot& sysroot, const std::string& dir, std::uint32_t& vendor, std::uint32_t& device,
                     std::string& why) {
  std::optional<std::uint32_t> v = ReadIdentityWord(sysroot, dir, "vendor", why);
  if (!v) return false;
  std::optional<std::uint32_t> d = ReadIdentityWord(sysroot, dir, "device", why);
  if (!d) return false;
  vendor = *v;
  device = *d;
  return true;
}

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

std::optional<PciIdentityCache::Known> PciIdentityCache::Find(const std::string& entryPath) const {
  const std::size_t slash = entryPath.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string_view name = std::string_view(entryPath).substr(slash + 1);
  std::lock_guard lock(m_mutex);
  auto dir = m_listed.find(entryPath.substr(0, slash));
  if (dir == m_listed.end() || !dir->second.seen) return std::nullopt;
  const std::vector<Known>& entries = dir->second.seen->entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const Known& known, std::string_view n) { return known.name < n; });
  if (it == entries.end() || it->name != name) return std::nullopt;
  return *it;
}

std::shared_ptr<const PciIdentityCache::Seen> PciIdentityCache::Check(const std::string& devicesDir,
                                                                     const DirectoryStamp& stamp, posix::UniqueFd listed) {
  posix::UniqueFd previous, evicted;  // closed outside the lock
  std::shared_ptr<const Seen> forgotten;
  std::lock_guard lock(m_mutex);
  if (m_listed.count(devicesDir) == 0 && m_listed.size() >= kListedDirectories) {
    // One goes (the first by path), and with it what is known of its entries, as its inode is
    // no longer held.
    auto oldest = m_listed.begin();
    evicted = std::move(oldest->second.fd);
    forgotten = std::move(oldest->second.seen);
    m_listed.erase(oldest);
  }
  Listed& last = m_listed[devicesDir];
  previous = std::exchange(last.fd, std::move(listed));
  if (previous.valid() && last.stamp == stamp) return last.seen;
  last.stamp = stamp;
  if (!forgotten) forgotten = std::move(last.seen);
  last.seen.reset();
  return nullptr;
}

void PciIdentityCache::Store(const std::string& devicesDir, const DirectoryStamp& stamp,
                             std::shared_ptr<const Seen> seen) {
  std::lock_guard lock(m_mutex);
  auto it = m_listed.find(devicesDir);
  if (it == m_listed.end() || it->second.stamp != stamp) return;
  std::swap(it->second.seen, seen);  // the old one is freed outside the lock
}

std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, std::string& why,
                                      std::optional<std::uint32_t> onlyVendor, PciIdentityCache* cache,
                                      posix::UniqueFd dir) {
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
