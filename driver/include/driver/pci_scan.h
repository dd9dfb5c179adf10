// Scan and identity: the PCI devices of a sysroot, in the sorted order of their directory names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "btdrv/drv_records.h"
#include "driver/sysroot.h"

namespace mx::driver {

// A device's address as its sysfs directory is named: "DDDD:BB:SS.F" in lower-case hex.
struct PciAddress {
  std::uint32_t domain = 0;  // at most 0xffff: the address must fit a card tag (card_tag.h)
  std::uint32_t bus = 0;
  std::uint32_t slot = 0;  // 0 to 31
  std::uint32_t function = 0;  // 0 to 7
  bool operator==(const PciAddress&) const = default;
};

std::optional<PciAddress> ParsePciAddress(std::string_view name);
std::string FormatPciAddress(const PciAddress& address);

// The location the driver records carry: the domain rides in the bus word above the bus number,
// so that the triple identifies the directory on machines with several domains.
DRV_PCI_LOCATION LocationOf(const PciAddress& address);
std::optional<PciAddress> AddressOf(const DRV_PCI_LOCATION& location);

struct PciDevice {
  std::string name;  // the directory name
  std::string dir;   // its path
  PciAddress address;
  std::uint32_t vendor = 0;
  std::uint32_t device = 0;
};

struct PciScan {
  std::vector<PciDevice> devices;
  std::vector<std::string> skipped;  // one line per entry passed over, saying why
};

// Every device directory whose name and identity files read cleanly, sorted by name. Fails,
// with WHY, only when the devices directory itself cannot be read. With ONLY_VENDOR, devices of
// other vendors are left out (neither listed nor passed over) after a read of their vendor file.
std::optional<PciScan> ScanPciDevices(const Sysroot& sysroot, std::string& why,
                                      std::optional<std::uint32_t> onlyVendor = std::nullopt);

// The identity of one device directory.
bool ReadPciIdentity(const std::string& dir, std::uint32_t& vendor, std::uint32_t& device, std::string& why);
bool ReadPciIdentity(const Sysroot& sysroot, const std::string& dir, std::uint32_t& vendor, std::uint32_t& device,
                     std::string& why);

}  // namespace mx::driver
