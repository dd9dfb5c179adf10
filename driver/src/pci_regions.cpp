#include "driver/pci_regions.h"

#include <sstream>
#include <string_view>

#include "driver/sysfs_file.h"

namespace mx::driver {

std::string RegionFilePath(const std::string& deviceDir, unsigned index) {
  return deviceDir + "/resource" + std::to_string(index);
}

std::optional<std::vector<PciRegion>> ReadPciRegions(const std::string& deviceDir, std::string& why) {
  const std::string path = deviceDir + "/resource";
  std::optional<std::string> text = ReadTextFile(path, why);
  if (!text) return std::nullopt;

  std::vector<PciRegion> regions;
  std::istringstream lines(*text);
  std::string line;
  for (unsigned index = 0; std::getline(lines, line); ++index) {
    std::istringstream fields(line);
    std::string startText, endText, flagsText, extra;
    fields >> startText >> endText >> flagsText;
    auto start = ParseHex(startText);
    auto end = ParseHex(endText);
    auto flags = ParseHex(flagsText);
    if (!start || !end || !flags || (fields >> extra)) {
      why = path + ": line " + std::to_string(index + 1) + " is not three hexadecimal numbers";
      return std::nullopt;
    }
    if (index >= kBaseAddressRegisters) continue;
    if (*start == 0 && *end == 0) continue;  // register not implemented
    if (*end < *start) {
      why = path + ": line " + std::to_string(index + 1) + " ends before it starts";
      return std::nullopt;
    }
    const std::uint64_t size = *end - *start + 1;
    if (size == 0) continue;  // a range over the whole 64-bit space is no register
    if (*flags & kResourceMemory) {
      regions.push_back({index, PciRegionKind::Memory, *start, size});
    } else if (*flags & kResourceIo) {
      regions.push_back({index, PciRegionKind::Io, *start, size});
    }
  }
  return regions;
}

std::optional<std::uint32_t> ReadPciIrq(const std::string& deviceDir, std::string& why) {
  std::optional<std::uint64_t> irq = ReadDecimalFile(deviceDir + "/irq", why);
  if (!irq) return std::nullopt;
  if (*irq > 0xffffffffu) {
    why = deviceDir + "/irq: out of range";
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*irq);
}

}  // namespace mx::driver
