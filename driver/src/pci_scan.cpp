#include "driver/pci_scan.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "driver/sysfs_file.h"
#include "mx/posix/digits.h"
#include "mx/posix/unique_dir.h"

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

std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, std::string& why,
                                      std::optional<std::uint32_t> onlyVendor) {
  const std::string devicesDir = sysroot.PciDevicesDir();
  posix::UniqueDir dir = OpenTreeDirectory(sysroot, devicesDir, why);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());

  PciScan scan;
  for (const std::string& name : names) {
    std::string path = devicesDir + "/" + name;
    std::optional<PciAddress> address = ParsePciAddress(name);
    if (!address) {
      scan.skipped.push_back(path + ": not a PCI device name (DDDD:BB:SS.F)");
      continue;
    }
    PciDevice device{name, path, *address, 0, 0};
    std::string reason;
    std::optional<std::uint32_t> vendor = ReadIdentityWord(sysroot, path, "vendor", reason);
    // A machine has dozens of devices; those of other makers cost one small read each.
    if (vendor && onlyVendor && *vendor != *onlyVendor) continue;
    std::optional<std::uint32_t> deviceId = vendor ? ReadIdentityWord(sysroot, path, "device", reason) : std::nullopt;
    if (!deviceId) {
      // Only an entry passed over is looked at more closely: a look at every device on every
      // scan would cost a system call each.
      std::string dirWhy;
      const bool isDir = OpenTreeFile(sysroot, path, O_PATH, TreeFileKind::Directory, dirWhy).valid();
      scan.skipped.push_back(isDir ? reason : dirWhy);
      continue;
    }
    device.vendor = *vendor;
    device.device = *deviceId;
    scan.devices.push_back(std::move(device));
  }
  return scan;
}

}  // namespace mx::driver
