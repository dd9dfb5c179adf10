// SPDX-License-Identifier: MIT
#include "driver/pci_regions.h"

#include <string_view>

#include "driver/tree_io.h"
#include "mx/posix/text.h"

namespace mx::driver {

std::string RegionFilePath(const std::string& deviceDir, unsigned index) {
  return deviceDir + "/resource" + std::to_string(index);
}

bool RegionFileHolds(std::uint64_t fileSize, const PciRegion& region, const std::string& path, Refusal& why) {
  if (fileSize >= region.size) return true;
  why = {path + ": smaller than its region of " + std::to_string(region.size) + " bytes", path};
  return false;
}

std::string CardLockFilePath(const std::string& deviceDir) { return RegionFilePath(deviceDir, kCardLockRegion); }

// Line N of the file describes register N, so index goes into each region and skipped lines leave
// gaps in the numbering. One malformed line refuses the whole list, while a device without regions
// gives an empty one.
std::optional<std::vector<PciRegion>> ReadPciRegions(const Sysroot& sysroot, const std::string& deviceDir,
                                                     Refusal& why) {
  const std::string path = deviceDir + "/resource";
  std::optional<std::string> text = ReadTextFile(sysroot, path, why);
  if (!text) return std::nullopt;

  std::vector<PciRegion> regions;
  const std::vector<std::string_view> lines = posix::SplitLines(*text);
  for (unsigned index = 0; index < lines.size(); ++index) {
    std::string_view words[3];
    std::size_t count = 0;
    posix::ForEachWord(lines[index], [&](std::string_view word) {
      // Words past the third are counted but not stored, so a line of four fails the count test
      // below without overrunning the array.
      if (count < 3) words[count] = word;
      ++count;
    });
    auto start = ParseHex(words[0]);
    auto end = ParseHex(words[1]);
    auto flags = ParseHex(words[2]);
    if (count != 3 || !start || !end || !flags) {
      why = path + ": line " + std::to_string(index + 1) + " is not three hexadecimal numbers";
      return std::nullopt;
    }
    // Tested after parsing, so later lines must be well formed too, though they add no region.
    if (index >= kBaseAddressRegisters) continue;
    if (*start == 0 && *end == 0) continue;  // register not implemented
    if (*end < *start) {
      why = path + ": line " + std::to_string(index + 1) + " ends before it starts";
      return std::nullopt;
    }
    // The end address is inclusive: 0xfe000000 to 0xfe000fff is 0x1000 bytes.
    const std::uint64_t size = *end - *start + 1;
    if (size == 0) continue;  // a range over the whole 64-bit space is no register
    // Memory is tested first; a range with neither flag is left out without a refusal.
    if (*flags & kResourceMemory) {
      regions.push_back({index, PciRegionKind::Memory, *start, size});
    } else if (*flags & kResourceIo) {
      regions.push_back({index, PciRegionKind::Io, *start, size});
    }
  }
  return regions;
}

std::optional<std::uint32_t> ReadPciIrq(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why) {
  std::optional<std::uint64_t> irq = ReadDecimalFile(sysroot, deviceDir + "/irq", why);
  if (!irq) return std::nullopt;
  // Checked before the cast, which would silently cut a larger number down to its low 32 bits.
  if (*irq > 0xffffffffu) {
    why = deviceDir + "/irq: out of range";
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*irq);
}

}  // namespace mx::driver
