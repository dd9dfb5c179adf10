// SPDX-License-Identifier: MIT
// The scan, the same on both systems: the devices directory listed (devices_listing.h), and the
// last scan taken again when nothing has changed (LastPciScan).
#include "driver/pci_scan.h"

#include <algorithm>

#include "devices_listing.h"
#include "driver/tree_io.h"
#include "pci_identity.h"

namespace mx::driver {

void DevicesListing::Add(std::string_view name, std::uint64_t id) {
  entries.push_back({static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()), id});
  names += name;
  raw.append(reinterpret_cast<const char*>(&id), sizeof id);
  raw.append(name.data(), name.size());
  raw.push_back('\0');
}

namespace {

void SortByName(DevicesListing& listing) {
  std::sort(listing.entries.begin(), listing.entries.end(),
            [&](const DevicesListing::Entry& a, const DevicesListing::Entry& b) {
              return listing.NameOf(a) < listing.NameOf(b);
            });
}

}  // namespace

std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, Refusal& why, std::optional<std::uint32_t> onlyVendor,
                                      LastPciScan* last, TreeHandle dir) {
  const std::string devicesDir = sysroot.PciDevicesDir();
  if (!dir.valid()) dir = OpenTreeFile(sysroot, devicesDir, TreeAccess::Read, TreeFileKind::Directory, why);
  if (!dir.valid()) return std::nullopt;
  DevicesListing listing;
  LastPciScan::Listed listed{devicesDir, onlyVendor, {}, {}};
  if (last != nullptr && !StampDevicesDirectory(dir, devicesDir, listed.stamp, why)) return std::nullopt;
  if (!ListDevicesDirectory(dir, devicesDir, listing, why)) return std::nullopt;
  if (last != nullptr) {
    listed.listing = std::move(listing.raw);
    if (std::optional<PciScan> same = last->Find(listed)) return same;
  }
  SortByName(listing);

  PciScan scan;
  bool everyIdentityRead = true;
  for (const DevicesListing::Entry& entry : listing.entries) {
    const std::string_view name = listing.NameOf(entry);
    std::string path = devicesDir + "/";
    path += name;
    std::optional<PciAddress> address = ParsePciAddress(name);
    if (!address) {
      scan.skipped.push_back(path + ": not a PCI device name (DDDD:BB:SS.F)");
      continue;
    }
    Refusal reason;
    std::optional<std::uint32_t> vendor = ReadIdentityWord(sysroot, path, "vendor", reason);
    // A machine has dozens of devices; those of other makers cost one small read each.
    if (vendor && onlyVendor && *vendor != *onlyVendor) continue;
    std::optional<std::uint32_t> deviceId;
    if (vendor) deviceId = ReadIdentityWord(sysroot, path, "device", reason);
    if (!deviceId) {
      // Only an entry passed over is looked at more closely: a look at every device on every
      // scan would cost a system call each.
      Refusal dirWhy;
      const bool isDir = OpenTreeFile(sysroot, path, TreeAccess::Look, TreeFileKind::Directory, dirWhy).valid();
      scan.skipped.push_back(isDir ? reason.Text() : dirWhy.Text());
      everyIdentityRead = false;
      continue;
    }
    scan.devices.push_back(PciDevice{std::string(name), std::move(path), *address, *vendor, *deviceId});
  }
  // A scan that could not read an identity is not kept: the entry may be a device the kernel is
  // still adding, whose files follow its directory.
  if (last != nullptr && everyIdentityRead) last->Keep(std::move(listed), std::move(dir), scan);
  return scan;
}

}  // namespace mx::driver
