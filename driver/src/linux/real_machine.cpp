// SPDX-License-Identifier: MIT
// The real machine's own /sys, for callers that name their files in full (the tools).
#include "driver/pci_regions.h"
#include "driver/pci_scan.h"
#include "driver/sysfs_file.h"
#include "driver/uio_device.h"

namespace mx::driver {

// Forwards each call that names its files in full to the overload that takes a Sysroot, giving it
// the one RealMachine returns. Results and failure reasons pass through unchanged. The one state
// here is that shared Sysroot, made on first use.
bool ReadPciIdentity(const std::string& dir, std::uint32_t& vendor, std::uint32_t& device, std::string& why) {
  // The Sysroot as first argument selects the other overload, so this is no recursion.
  return ReadPciIdentity(RealMachine(), dir, vendor, device, why);
}

std::optional<std::vector<PciRegion>> ReadPciRegions(const std::string& deviceDir, std::string& why) {
  return ReadPciRegions(RealMachine(), deviceDir, why);
}

std::optional<std::uint32_t> ReadPciIrq(const std::string& deviceDir, std::string& why) {
  return ReadPciIrq(RealMachine(), deviceDir, why);
}

std::optional<std::string> FindUioName(const std::string& deviceDir, std::string& why) {
  return FindUioName(RealMachine(), deviceDir, why);
}

std::optional<std::uint32_t> ReadUioEventCount(const std::string& deviceDir, const std::string& uioName,
                                               std::string& why) {
  return ReadUioEventCount(RealMachine(), deviceDir, uioName, why);
}

const Sysroot& RealMachine() {
  // Made once, even when threads race to the first call, and never deleted, so the reference stays
  // good while other statics are destroyed. The constructor trims "/" to an empty prefix.
  static const Sysroot* machine = new Sysroot("/");
  return *machine;
}

std::optional<std::string> ReadTextFile(const std::string& path, std::string& why, std::size_t limit) {
  return ReadTextFile(RealMachine(), path, why, limit);
}

std::optional<std::uint64_t> ReadHexFile(const std::string& path, std::string& why) {
  return ReadHexFile(RealMachine(), path, why);
}

std::optional<std::uint64_t> ReadDecimalFile(const std::string& path, std::string& why) {
  return ReadDecimalFile(RealMachine(), path, why);
}

}  // namespace mx::driver
