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

// The names and inodes of the directory's entries, "." and ".." left out, sorted by name. Read
// with getdents64 itself: a directory stream would look at the descriptor three more times.
bool ListEntries(int fd, const std::string& path, std::vector<std::pair<std::string, std::uint64_t>>& entries,
                 std::string& why) {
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
      if (name != "." && name != "..") entries.emplace_back(name, entry->d_ino);
      at += entry->d_reclen;
    }
  }
  std::sort(entries.begin(), entries.end());
  return true;
}

}  // namespace

std::optional<PciIdentityCache::Known> PciIdentityCache::Find(const std::string& entryPath, std::uint64_t inode) const {
  std::lock_guard lock(m_mutex);
  auto it = m_known.find(entryPath);
  if (it == m_known.end() || it->second.inode != inode) return std::nullopt;
  return it->second;
}

void PciIdentityCache::Store(const std::string& entryPath, const Known& known) {
  std::lock_guard lock(m_mutex);
  m_known[entryPath] = known;
}

std::optional<PciIdentityCache::Known> PciIdentityCache::Find(const std::string& entryPath) const {
  std::lock_guard lock(m_mutex);
  auto it = m_known.find(entryPath);
  if (it == m_known.end()) return std::nullopt;
  return it->second;
}

void PciIdentityCache::Check(const std::string& devicesDir, const DirectoryStamp& stamp, posix::UniqueFd listed) {
  posix::UniqueFd previous, evicted;  // closed outside the lock
  std::lock_guard lock(m_mutex);
  if (m_listed.count(devicesDir) == 0 && m_listed.size() >= kListedDirectories) {
    // A process has one devices directory, tests a few: the oldest goes, and with it what is
    // known of its entries, as its inode is no longer held.
    auto oldest = m_listed.begin();
    evicted = std::move(oldest->second.fd);
    Forget(oldest->first);
    m_listed.erase(oldest);
  }
  Listed& last = m_listed[devicesDir];
  previous = std::exchange(last.fd, std::move(listed));
  if (previous.valid() && last.stamp == stamp) return;
  last.stamp = stamp;
  Forget(devicesDir);
}

void PciIdentityCache::Forget(const std::string& devicesDir) {
  const std::string prefix = devicesDir + "/";
  for (auto known = m_known.lower_bound(prefix);
       known != m_known.end() && known->first.compare(0, prefix.size(), prefix) == 0;) {
    known = m_known.erase(known);
  }
}

void PciIdentityCache::KeepOnly(const std::string& devicesDir, const std::vector<std::string>& listedPaths) {
  std::lock_guard lock(m_mutex);
  const std::string prefix = devicesDir + "/";
  for (auto it = m_known.lower_bound(prefix); it != m_known.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
    it = std::binary_search(listedPaths.begin(), listedPaths.end(), it->first) ? std::next(it) : m_known.erase(it);
  }
}

std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, std::string& why,
                                      std::optional<std::uint32_t> onlyVendor, PciIdentityCache* cache,
                                      posix::UniqueFd dir) {
  const std::string devicesDir = sysroot.PciDevicesDir();
  if (!dir.valid()) dir = OpenTreeFile(sysroot, devicesDir, O_RDONLY | O_DIRECTORY, TreeFileKind::Directory, why);
  if (!dir.valid()) return std::nullopt;
  std::vector<std::pair<std::string, std::uint64_t>> entries;  // name and inode
  if (cache != nullptr) {
    struct stat info {};
    if (::fstat(dir.get(), &info) != 0) {
      why = "Cannot look at " + devicesDir + ": " + SystemReason();
      return std::nullopt;
    }
    if (!ListEntries(dir.get(), devicesDir, entries, why)) return std::nullopt;
    cache->Check(devicesDir, StampOf(info), std::move(dir));  // held open by the cache from here on
  } else if (!ListEntries(dir.get(), devicesDir, entries, why)) {
    return std::nullopt;
  }

  PciScan scan;
  std::vector<std::string> listed;
  for (const auto& [name, inode] : entries) {
    std::string path = devicesDir + "/" + name;
    listed.push_back(path);
    std::optional<PciAddress> address = ParsePciAddress(name);
    if (!address) {
      scan.skipped.push_back(path + ": not a PCI device name (DDDD:BB:SS.F)");
      continue;
    }
    PciDevice device{name, path, *address, 0, 0};
    std::optional<PciIdentityCache::Known> known = cache != nullptr ? cache->Find(path, inode) : std::nullopt;
    std::string reason;
    std::optional<std::uint32_t> vendor =
        known ? std::optional<std::uint32_t>(known->vendor) : ReadIdentityWord(sysroot, path, "vendor", reason);
    // A machine has dozens of devices; those of other makers cost one small read each.
    if (vendor && onlyVendor && *vendor != *onlyVendor) {
      if (cache != nullptr && !known) cache->Store(path, {inode, *vendor, std::nullopt});
      continue;
    }
    std::optional<std::uint32_t> deviceId = known && known->device ? known->device : std::nullopt;
    if (vendor && !deviceId) deviceId = ReadIdentityWord(sysroot, path, "device", reason);
    if (!deviceId) {
      // Only an entry passed over is looked at more closely: a look at every device on every
      // scan would cost a system call each.
      std::string dirWhy;
      const bool isDir = OpenTreeFile(sysroot, path, O_PATH | O_DIRECTORY, TreeFileKind::Directory, dirWhy).valid();
      scan.skipped.push_back(isDir ? reason : dirWhy);
      continue;
    }
    if (cache != nullptr && !(known && known->device)) cache->Store(path, {inode, *vendor, deviceId});
    device.vendor = *vendor;
    device.device = *deviceId;
    scan.devices.push_back(std::move(device));
  }
  if (cache != nullptr) cache->KeepOnly(devicesDir, listed);  // LISTED is sorted, as the entries are
  return scan;
}

}  // namespace mx::driver
