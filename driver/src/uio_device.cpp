// SPDX-License-Identifier: MIT
#include "driver/uio_device.h"

#include <string_view>

#include "driver/tree_io.h"

namespace mx::driver {

// Finds the uioN entry of a card under its device directory and reads that entry's event count.
// The name FindUioName returns is the one UioEventPath and ReadUioEventCount take to build the
// path of the event file.
std::optional<std::string> FindUioName(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why) {
  const std::string path = deviceDir + "/uio";
  std::optional<std::vector<std::string>> names = ListTreeDirectory(sysroot, path, why);
  if (!names) {
    // Added to the remedy, so the reason the listing failed for is kept.
    why.remedy += " (is the card bound to uio_pci_generic?)";
    return std::nullopt;
  }
  std::optional<std::uint64_t> lowest;
  for (std::string_view name : *names) {
    if (name.substr(0, 3) != "uio") continue;
    std::optional<std::uint64_t> number = ParseDecimal(name.substr(3));
    // Compared as numbers, so uio2 comes before uio10 whatever order the listing has. Names
    // without a number, or with one of 1000000 or more, are passed over.
    if (number && *number < 1000000 && (!lowest || *number < *lowest)) lowest = number;
  }
  if (!lowest) {
    why = path + ": no uioN entry";
    return std::nullopt;
  }
  return "uio" + std::to_string(*lowest);
}

std::string UioEventPath(const std::string& deviceDir, const std::string& uioName) {
  return deviceDir + "/uio/" + uioName + "/event";
}

std::optional<std::uint32_t> ReadUioEventCount(const Sysroot& sysroot, const std::string& deviceDir,
                                               const std::string& uioName, Refusal& why) {
  std::optional<std::uint64_t> count = ReadDecimalFile(sysroot, UioEventPath(deviceDir, uioName), why);
  if (!count) return std::nullopt;
  return static_cast<std::uint32_t>(*count);  // the kernel's counter is 32 bits and wraps
}

}  // namespace mx::driver
