// SPDX-License-Identifier: MIT
#include "resource_list.h"

#include <cstring>

#include "card_tag.h"
#include "driver/pci_regions.h"
#include "driver/tree_io.h"

namespace mx::driver {
namespace {

// The region's file exists, is a regular file, and holds the whole region.
bool RegionFileCovers(const Sysroot& sysroot, const std::string& deviceDir, const PciRegion& region, Refusal& why) {
  const std::string path = RegionFilePath(deviceDir, region.index);
  Refusal fileWhy;
  TreeFileInfo info;
  if (!OpenTreeFile(sysroot, path, TreeAccess::Look, TreeFileKind::Attribute, fileWhy, &info).valid() ||
      !RegionFileHolds(info.size, region, path, fileWhy)) {
    why.Add(fileWhy);
    return false;
  }
  return true;
}

}  // namespace

DRV_RESOURCE_LIST DescribeCardResources(const Sysroot& sysroot, const std::string& deviceDir, const PciAddress& address,
                                        Refusal& why, const LastPciScan* lastScan) {
  DRV_RESOURCE_LIST list;
  std::memset(&list, 0, sizeof list);
  // A device the scan passes over has no resources either.
  const bool found = lastScan != nullptr && lastScan->Found(deviceDir);
  std::uint32_t vendor = 0, device = 0;
  if (!found && !ReadPciIdentity(sysroot, deviceDir, vendor, device, why)) return list;
  std::optional<std::vector<PciRegion>> regions = ReadPciRegions(sysroot, deviceDir, why);
  if (!regions) return list;

  const std::uint32_t tag = PackCardTag(address);
  for (const PciRegion& region : *regions) {
    if (list.dwItems == DRV_MAX_ITEMS) break;
    if (region.start > 0xffffffffu || region.size > 0xffffffffu) {
      why.Add(Refusal(RegionFilePath(deviceDir, region.index) + ": region above 4 GiB, left out"));
      continue;
    }
    if (!RegionFileCovers(sysroot, deviceDir, region, why)) continue;
    DRV_RESOURCE_ITEM& item = list.Item[list.dwItems++];
    if (region.kind == PciRegionKind::Memory) {
      item.dwType = DRV_RES_MEMORY;
      item.I.Mem.dwPhysicalAddr = static_cast<std::uint32_t>(region.start);
      item.I.Mem.dwBytes = static_cast<std::uint32_t>(region.size);
    } else {
      item.dwType = DRV_RES_IO;
      item.I.IO.dwAddr = static_cast<std::uint32_t>(region.start);
      item.I.IO.dwBytes = static_cast<std::uint32_t>(region.size);
    }
    SetCardTag(item, tag);
  }

  Refusal irqWhy;
  std::optional<std::uint32_t> irq = ReadPciIrq(sysroot, deviceDir, irqWhy);
  if (!irq) why.Add(irqWhy);
  if (irq && *irq != 0 && list.dwItems < DRV_MAX_ITEMS) {
    DRV_RESOURCE_ITEM& item = list.Item[list.dwItems++];
    item.dwType = DRV_RES_INTERRUPT;
    item.I.Int.dwInterrupt = *irq;
    SetCardTag(item, tag);
  }
  return list;
}

}  // namespace mx::driver
