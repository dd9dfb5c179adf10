// SPDX-License-Identifier: MIT
#include "driver/pci_command.h"

#include "driver/tree_io.h"

namespace mx::driver {
namespace {

// Bit 10 of the register is bit 2 of its high byte, at offset 5.
constexpr std::uint32_t kCommandHighByte = kPciCommandOffset + 1;
constexpr std::uint8_t kIntxDisableInHighByte = kPciCommandIntxDisable >> 8;

std::string ReadFailure(const std::string& path, std::int64_t done) {
  return "Cannot read the command register at " + std::to_string(kPciCommandOffset) + " of " + path + ": " +
         (done < 0 ? SystemReason(static_cast<int>(-done)) : std::string("the file ends before it"));
}

}  // namespace

std::optional<std::uint16_t> ReadPciCommand(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why) {
  const std::string path = deviceDir + "/config";
  TreeHandle config = OpenTreeFile(sysroot, path, TreeAccess::Read, TreeFileKind::Attribute, why);
  if (!config.valid()) return std::nullopt;
  unsigned char bytes[2] = {};
  const std::int64_t done = ReadTreeAt(config, kPciCommandOffset, bytes, sizeof bytes);
  if (done != 2) {
    why = ReadFailure(path, done);
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));  // configuration space is little-endian
}

std::string DecodingRefusal(const std::string& deviceDir, std::uint16_t command, PciRegionKind kind, unsigned index) {
  const bool memory = kind == PciRegionKind::Memory;
  if ((command & (memory ? kPciCommandMemorySpace : kPciCommandIoSpace)) != 0) return "";
  return deviceDir + "/config: " + (memory ? "memory" : "I/O") +
         " space decoding is off in the command register (bit " + (memory ? "1" : "0") + "), so " +
         RegionFilePath(deviceDir, index) + " reaches nothing; switch the device on, as root: echo 1 > " + deviceDir +
         "/enable";
}

bool UnmaskPciInterrupt(const TreeHandle& config, const std::string& path, Refusal& why) {
  std::uint8_t high = 0;
  const std::int64_t done = ReadTreeAt(config, kCommandHighByte, &high, 1);
  if (done != 1) {
    why = ReadFailure(path, done);
    return false;
  }
  if ((high & kIntxDisableInHighByte) == 0) return true;
  high = static_cast<std::uint8_t>(high & ~kIntxDisableInHighByte);
  if (const std::int64_t written = WriteTreeAt(config, kCommandHighByte, &high, 1); written != 1) {
    why = "Cannot unmask the interrupt in the command register of " + path + ": " +
          SystemReason(static_cast<int>(-written));
    return false;
  }
  return true;
}

}  // namespace mx::driver
