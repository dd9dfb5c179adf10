// SPDX-License-Identifier: MIT
// The resource list that GET_RESOURCES reports for one card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/refusal.h"
#include "btdrv/drv_records.h"
#include "driver/pci_regions.h"
#include "driver/pci_scan.h"
#include "driver/tree_handle.h"

namespace mx::driver {

// What a card's resource and irq files said.
struct CardDescription {
  std::vector<PciRegion> regions;
  std::uint32_t irq = 0;  // 0: none, or the file did not read
  // Region files (by region index) already open for reading and writing, as the description
  // looked at them, for the registration to map instead of opening them again.
  std::vector<std::pair<unsigned, TreeHandle>> openRegions;
};

// A memory or I/O item for each region whose resourceN file can carry it, then an interrupt item
// when the irq is not 0; at most DRV_MAX_ITEMS. A card whose identity or resource file does not
// read cleanly gives an empty list; a region
// that the record cannot hold (above 4 GiB) or whose file is missing or shorter than the region
// is left out, so that registration never maps past the end of a file. WHY collects the reasons.
// DESCRIPTION, when given, receives the card's regions and interrupt line as they were read
// (nothing when the resource file did not read), for the registration that follows.
// LASTSCAN, when given and it found the card, tells that its identity read cleanly, so that it
// need not be read again.
DRV_RESOURCE_LIST DescribeCardResources(const Sysroot& sysroot, const std::string& deviceDir, const PciAddress& address,
                                        Refusal& why, std::optional<CardDescription>* description = nullptr,
                                        const LastPciScan* lastScan = nullptr);

}  // namespace mx::driver
