// SPDX-License-Identifier: MIT
#include "driver/pci_regions.h"

#include <string_view>

#include "driver/tree_io.h"

namespace mx::driver {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Up to MAX blank-separated words of LINE into WORDS; the number of words the line holds.
// Plain views rather than a string stream: streams would bring the whole locale machinery
// into the batch program's start-up for three numbers a line.
std::size_t SplitWords(std::string_view line, std::string_view* words, std::size_t max) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t begin = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (count < max) words[count] = line.substr(begin, i - begin);
    ++count;
  }
  return count;
}

}  // namespace

std::string RegionFilePath(const std::string& deviceDir, unsigned index) {
  return deviceDir + "/resource" + std::to_string(index);
}

std::string CardLockFilePath(const std::string& deviceDir) { return RegionFilePath(deviceDir, 0); }

std::optional<std::vector<PciRegion>> ReadPciRegions(const Sysroot& sysroot, const std::string& deviceDir,
                                                     Refusal& why) {
  const std::string path = deviceDir + "/resource";
  std::optional<std::string> text = ReadTextFile(sysroot, path, why);
  if (!text) return std::nullopt;

  std::vector<PciRegion> regions;
  std::string_view rest = *text;
  for (unsigned index = 0; !rest.empty(); ++index) {
    const std::size_t lineEnd = rest.find('\n');
    const std::string_view line = rest.substr(0, lineEnd);
    rest = lineEnd == std::string_view::npos ? std::string_view{} : rest.substr(lineEnd + 1);
    std::string_view words[3];
    const std::size_t count = SplitWords(line, words, 3);
    auto start = ParseHex(words[0]);
    auto end = ParseHex(words[1]);
    auto flags = ParseHex(words[2]);
    if (count != 3 || !start || !end || !flags) {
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

std::optional<std::uint32_t> ReadPciIrq(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why) {
  std::optional<std::uint64_t> irq = ReadDecimalFile(sysroot, deviceDir + "/irq", why);
  if (!irq) return std::nullopt;
  if (*irq > 0xffffffffu) {
    why = deviceDir + "/irq: out of range";
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*irq);
}

}  // namespace mx::driver
