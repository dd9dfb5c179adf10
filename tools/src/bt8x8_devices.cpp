// SPDX-License-Identifier: MIT
#include "bt8x8_devices.h"

#include "card/chips.h"
#include "driver/pci_scan.h"

namespace mx::vcard {

// Narrows a vendor-filtered PCI scan to the devices whose id Bt8x8ChipOfDeviceId knows, keeping
// the scan's order; other devices drop out silently, while the scan's skipped entries are handed
// on even when no card matches.
std::optional<Bt8x8Devices> FindBt8x8Devices(const driver::Sysroot& sysroot, driver::Refusal& why) {
  std::optional<driver::PciScan> scan = driver::ScanPciDevices(sysroot, why, BT8X8_VENDOR_ID);
  if (!scan) return std::nullopt;
  Bt8x8Devices found;
  found.skipped = std::move(scan->skipped);
  for (driver::PciDevice& device : scan->devices) {
    if (const Chip* chip = Bt8x8ChipOfDeviceId(device.device)) {
      found.cards.push_back({std::move(device.name), std::move(device.dir), chip});
    }
  }
  return found;
}

}  // namespace mx::vcard
