// SPDX-License-Identifier: MIT
// The scan, the same on both systems: the devices directory listed (devices_listing.h), and what
// earlier scans read of it taken again where nothing has changed (PciIdentityCache).
#include "driver/pci_scan.h"

#include <algorithm>
#include <memory>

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

// The scan's answer from what the last scan saw, when the directory lists exactly as it did
// then and that scan read every entry it lists: the same entries under the same file ids have
// the same identities, so nothing needs to be looked at again. Nothing when it cannot.
std::optional<PciScan> FromLastScan(const PciIdentityCache::Seen& last, const DevicesListing& listing,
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

std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, Refusal& why, std::optional<std::uint32_t> onlyVendor,
                                      PciIdentityCache* cache, TreeHandle dir) {
  const std::string devicesDir = sysroot.PciDevicesDir();
  if (!dir.valid()) dir = OpenTreeFile(sysroot, devicesDir, TreeAccess::Read, TreeFileKind::Directory, why);
  if (!dir.valid()) return std::nullopt;
  DevicesListing listing;
  PciIdentityCache::DirectoryStamp stamp;
  std::shared_ptr<const PciIdentityCache::Seen> last;
  if (cache != nullptr) {
    if (!StampDevicesDirectory(dir, devicesDir, stamp, why)) return std::nullopt;
    if (!ListDevicesDirectory(dir, devicesDir, listing, why)) return std::nullopt;
    last = cache->Check(devicesDir, stamp, std::move(dir));  // held open by the cache from here on
    if (last) {
      if (std::optional<PciScan> same = FromLastScan(*last, listing, devicesDir, onlyVendor)) return same;
    }
  } else if (!ListDevicesDirectory(dir, devicesDir, listing, why)) {
    return std::nullopt;
  }
  SortByName(listing);
  static const std::vector<PciIdentityCache::Known> kNothing;
  const std::vector<PciIdentityCache::Known>& known = last ? last->entries : kNothing;  // sorted by name

  PciScan scan;
  std::vector<PciIdentityCache::Known> seen;  // what this scan knows, for the next
  seen.reserve(listing.entries.size());
  auto next = known.begin();
  for (const DevicesListing::Entry& entry : listing.entries) {
    const std::string_view name = listing.NameOf(entry);
    const std::uint64_t id = entry.id;
    while (next != known.end() && next->name < name) ++next;
    const bool hit = next != known.end() && next->name == name && next->inode == id;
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
    Refusal reason;
    std::optional<std::uint32_t> vendor =
        hit ? std::optional<std::uint32_t>(next->vendor) : ReadIdentityWord(sysroot, path, "vendor", reason);
    // Those of other makers cost one small read each.
    if (vendor && onlyVendor && *vendor != *onlyVendor) {
      seen.push_back({std::string(name), id, *vendor, std::nullopt});
      continue;
    }
    std::optional<std::uint32_t> deviceId = hit ? next->device : std::nullopt;
    if (vendor && !deviceId) deviceId = ReadIdentityWord(sysroot, path, "device", reason);
    if (!deviceId) {
      // Only an entry passed over is looked at more closely: a look at every device on every
      // scan would cost a system call each.
      Refusal dirWhy;
      const bool isDir = OpenTreeFile(sysroot, path, TreeAccess::Look, TreeFileKind::Directory, dirWhy).valid();
      scan.skipped.push_back(isDir ? reason.Text() : dirWhy.Text());
      continue;
    }
    seen.push_back({std::string(name), id, *vendor, deviceId});
    scan.devices.push_back(PciDevice{std::string(name), std::move(path), *address, *vendor, *deviceId});
  }
  if (cache != nullptr) {
    cache->Store(devicesDir, stamp,
                 std::make_shared<const PciIdentityCache::Seen>(
                     PciIdentityCache::Seen{std::move(listing.raw), std::move(seen)}));
  }
  return scan;
}

}  // namespace mx::driver
