// SPDX-License-Identifier: MIT
#include "driver/pci_command.h"

#include "driver/tree_io.h"

namespace mx::driver {
namespace {

// A negative done is a negated system error number; any other value means that fewer than the two
// bytes were there.
std::string ReadFailure(const std::string& path, std::int64_t done) {
  return "Cannot read the command register at " + std::to_string(kPciCommandOffset) + " of " + path + ": " +
         (done < 0 ? SystemReason(static_cast<int>(-done)) : std::string("the file ends before it"));
}

}  // namespace

// Opens the config file for this one read; callers that already hold it open use the overload
// below.
std::optional<std::uint16_t> ReadPciCommand(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why) {
  const std::string path = deviceDir + "/config";
  TreeHandle config = OpenTreeFile(sysroot, path, TreeAccess::Read, TreeFileKind::Attribute, why);
  if (!config.valid()) return std::nullopt;
  return ReadPciCommand(config, path, why);
}

std::optional<std::uint16_t> ReadPciCommand(const TreeHandle& config, const std::string& path, Refusal& why) {
  unsigned char bytes[2] = {};
  const std::int64_t done = ReadTreeAt(config, kPciCommandOffset, bytes, sizeof bytes);
  // One byte is as much a failure as none: half a register must not pass for its value.
  if (done != 2) {
    why = ReadFailure(path, done);
    return std::nullopt;
  }
  // Bytes 0x06, 0x04 give 0x0406.
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));  // configuration space is little-endian
}

// Returns empty text when the command register decodes the region's kind, otherwise the reason.
// With command 0x0002 a memory region passes, while an I/O region is refused for bit 0.
std::string DecodingRefusal(const std::string& deviceDir, std::uint16_t command, PciRegionKind kind, unsigned index) {
  const bool memory = kind == PciRegionKind::Memory;
  if ((command & (memory ? kPciCommandMemorySpace : kPciCommandIoSpace)) != 0) return "";
  return deviceDir + "/config: " + (memory ? "memory" : "I/O") +
         " space decoding is off in the command register (bit " + (memory ? "1" : "0") + "), so " +
         RegionFilePath(deviceDir, index) + " reaches nothing; switch the device on, as root: echo 1 > " + deviceDir +
         "/enable";
}

bool UnmaskPciInterrupt(const TreeHandle& config, const std::string& path, Refusal& why) {
  std::optional<std::uint16_t> command = ReadPciCommand(config, path, why);
  if (!command) return false;
  // Already unmasked: the register is not written at all.
  if ((*command & kPciCommandIntxDisable) == 0) return true;
  // The whole register goes back, decoding bits as read: QEMU's devices act on INTx-disable only
  // for a write that covers the register's low byte, and real hardware takes either.
  const auto unmasked = static_cast<std::uint16_t>(*command & ~std::uint32_t{kPciCommandIntxDisable});
  // Low byte first, as it was read: 0x0406 loses bit 10 and goes back as 0x06, 0x00.
  const unsigned char bytes[2] = {static_cast<unsigned char>(unmasked & 0xff),
                                  static_cast<unsigned char>(unmasked >> 8)};
  // A write of one byte counts as failed too, with the end of the file as the reason.
  if (const std::int64_t written = WriteTreeAt(config, kPciCommandOffset, bytes, sizeof bytes); written != 2) {
    why = "Cannot unmask the interrupt in the command register of " + path + ": " +
          (written < 0 ? SystemReason(static_cast<int>(-written)) : std::string("the file ends before it"));
    return false;
  }
  return true;
}

}  // namespace mx::driver
