// SPDX-License-Identifier: MIT
#include "resource_list.h"

#include <cstring>

#include "card_tag.h"
#include "driver/pci_regions.h"
#include "driver/tree_io.h"

namespace mx::driver {
namespace {

// The region's file exists and holds the whole region. It is opened for reading and writing,
// as the registration that follows maps it, and kept for it in OPENED; a user without the
// rights to open it so still learns its size from a look at it.
bool RegionFileCovers(const Sysroot& sysroot, const std::string& deviceDir, const PciRegion& region, Refusal& why,
                      TreeHandle& opened) {
  const std::string path = RegionFilePath(deviceDir, region.index);
  Refusal fileWhy;
  TreeFileInfo info;
  TreeHandle fd = OpenTreeFile(sysroot, path, TreeAccess::ReadWrite, TreeFileKind::Attribute, fileWhy, &info);
  if (!fd.valid() && fileWhy.error != 0) {  // not refused for its kind: it may still be looked at
    fileWhy = Refusal();
    if (!OpenTreeFile(sysroot, path, TreeAccess::Look, TreeFileKind::Attribute, fileWhy, &info).valid()) {
      why.Add(fileWhy);
      return false;
    }
  } else if (!fd.valid()) {
    why.Add(fileWhy);
    return false;
  }
  if (info.size < region.size) {
    why.Add({path + ": smaller than its region of " + std::to_string(region.size) + " bytes", path});
    return false;
  }
  opened = std::move(fd);
  return true;
}

}  // namespace

DRV_RESOURCE_LIST DescribeCardResources(const Sysroot& sysroot, const std::string& deviceDir, const PciAddress& address,
                                        Refusal& why, std::optional<CardDescription>* description,
                                        const LastPciScan* lastScan) {
  DRV_RESOURCE_LIST list;
  std::memset(&list, 0, sizeof list);
  // A device the scan passes over has no resources either.
  const bool found = lastScan != nullptr && lastScan->Found(deviceDir);
  std::uint32_t vendor = 0, device = 0;
  if (!found && !ReadPciIdentity(sysroot, deviceDir, vendor, device, why)) return list;
  std::optional<std::vector<PciRegion>> regions = ReadPciRegions(sysroot, deviceDir, why);
  if (!regions) return list;

  const std::uint32_t tag = PackCardTag(address);
  std::vector<std::pair<unsigned, TreeHandle>> openRegions;
  for (const PciRegion& region : *regions) {
    if (list.dwItems == DRV_MAX_ITEMS) break;
    if (region.start > 0xffffffffu || region.size > 0xffffffffu) {
      why.Add(Refusal(RegionFilePath(deviceDir, region.index) + ": region above 4 GiB, left out"));
      continue;
    }
    TreeHandle opened;
    if (!RegionFileCovers(sysroot, deviceDir, region, why, opened)) continue;
    if (opened.valid()) openRegions.emplace_back(region.index, std::move(opened));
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
  if (description != nullptr) *description = CardDescription{*regions, irq.value_or(0), std::move(openRegions)};
  if (irq && *irq != 0 && list.dwItems < DRV_MAX_ITEMS) {
    DRV_RESOURCE_ITEM& item = list.Item[list.dwItems++];
    item.dwType = DRV_RES_INTERRUPT;
    item.I.Int.dwInterrupt = *irq;
    SetCardTag(item, tag);
  }
  return list;
}

}  // namespace mx::driver
