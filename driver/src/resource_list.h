// SPDX-License-Identifier: MIT
// The resource list that GET_RESOURCES reports for one card.
#pragma once

#include <cstdint>
#include <string>

#include "driver/refusal.h"
#include "btdrv/drv_records.h"
#include "driver/pci_regions.h"
#include "driver/pci_scan.h"

namespace mx::driver {

// A memory or I/O item for each region whose resourceN file can carry it, then an interrupt item
// when the irq is not 0; at most DRV_MAX_ITEMS. A card whose identity or resource file does not
// read cleanly gives an empty list; a region
// that the record cannot hold (above 4 GiB) or whose file is missing or shorter than the region
// is left out, so that registration never maps past the end of a file. WHY collects the reasons.
// The region files are only looked at: the registration opens them for writing. LASTSCAN, when given and it found the
// card, tells that its identity read cleanly, so that it need not be read again.
DRV_RESOURCE_LIST DescribeCardResources(const Sysroot& sysroot, const std::string& deviceDir, const PciAddress& address,
                                        Refusal& why, const LastPciScan* lastScan = nullptr);

}  // namespace mx::driver
