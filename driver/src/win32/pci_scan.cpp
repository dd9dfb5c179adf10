// SPDX-License-Identifier: MIT
// The scan on Windows: the devices directory listed through kernel32 and every entry's identity
// read on every scan. (A virtual tree under Wine has a few entries; the identity cache of the
// Linux build, which keys on inodes, is not kept here.)
#include <algorithm>

#include "driver/pci_scan.h"
#include "driver/tree_io.h"
#include "pci_identity.h"
#include "win32_open.h"

namespace mx::driver {

std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, std::string& why, std::optional<std::uint32_t> onlyVendor,
                                      PciIdentityCache*, TreeHandle dir) {
  const std::string devicesDir = sysroot.PciDevicesDir();
  if (!dir.valid()) dir = OpenTreeFile(sysroot, devicesDir, TreeAccess::Read, TreeFileKind::Directory, why);
  if (!dir.valid()) return std::nullopt;
  std::optional<std::vector<std::string>> names = ListOpenedDirectory(dir, devicesDir, why);
  if (!names) return std::nullopt;
  std::sort(names->begin(), names->end());

  PciScan scan;
  for (const std::string& name : *names) {
    const std::string path = devicesDir + "/" + name;
    std::optional<PciAddress> address = ParsePciAddress(name);
    if (!address) {
      scan.skipped.push_back(path + ": not a PCI device name (DDDD:BB:SS.F)");
      continue;
    }
    std::string reason;
    std::optional<std::uint32_t> vendor = ReadIdentityWord(sysroot, path, "vendor", reason);
    if (vendor && onlyVendor && *vendor != *onlyVendor) continue;
    std::optional<std::uint32_t> device =
        vendor ? ReadIdentityWord(sysroot, path, "device", reason) : std::optional<std::uint32_t>();
    if (!device) {
      std::string dirWhy;
      const bool isDir = OpenTreeFile(sysroot, path, TreeAccess::Look, TreeFileKind::Directory, dirWhy).valid();
      scan.skipped.push_back(isDir ? reason : dirWhy);
      continue;
    }
    scan.devices.push_back(PciDevice{name, path, *address, *vendor, *device});
  }
  return scan;
}

}  // namespace mx::driver
