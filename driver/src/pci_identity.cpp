// SPDX-License-Identifier: MIT
// Device names, driver locations and identities: the part of a scan that is the same on both
// systems.
#include <cstdio>

#include "driver/pci_scan.h"
#include "driver/tree_io.h"
#include "mx/posix/digits.h"
#include "pci_identity.h"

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
  std::snprintf(name, sizeof name, "%04x:%02x:%02x.%x", address.domain, address.bus, address.slot, address.function);
  return name;
}

DRV_PCI_LOCATION LocationOf(const PciAddress& address) {
  return DRV_PCI_LOCATION{(address.domain << 8) | address.bus, address.slot, address.function};
}

std::optional<PciAddress> AddressOf(const DRV_PCI_LOCATION& location) {
  if (location.dwBus > 0xffffffu || location.dwSlot > 31 || location.dwFunction > 7) return std::nullopt;
  return PciAddress{location.dwBus >> 8, location.dwBus & 0xffu, location.dwSlot, location.dwFunction};
}

// One 16-bit identity word from FILE of the device directory.
std::optional<std::uint32_t> ReadIdentityWord(const Sysroot& sysroot, const std::string& dir, const char* file,
                                              Refusal& why) {
  std::optional<std::uint64_t> value = ReadHexFile(sysroot, dir + "/" + file, why);
  if (!value) return std::nullopt;
  if (*value > 0xffff) {
    why = dir + ": vendor or device id wider than 16 bits";
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*value);
}

bool ReadPciIdentity(const Sysroot& sysroot, const std::string& dir, std::uint32_t& vendor, std::uint32_t& device,
                     Refusal& why) {
  std::optional<std::uint32_t> v = ReadIdentityWord(sysroot, dir, "vendor", why);
  if (!v) return false;
  std::optional<std::uint32_t> d = ReadIdentityWord(sysroot, dir, "device", why);
  if (!d) return false;
  vendor = *v;
  device = *d;
  return true;
}

}  // namespace mx::driver
