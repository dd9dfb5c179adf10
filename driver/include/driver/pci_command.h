// SPDX-License-Identifier: MIT
// The command register of a device's configuration space (offset 4, 16 bits): which of its
// address spaces the device decodes, and whether its INTx line is masked. A region whose space
// is not decoded reaches nothing: writes to it vanish and reads give all ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/refusal.h"
#include "driver/pci_regions.h"
#include "driver/sysroot.h"
#include "driver/tree_handle.h"

namespace mx::driver {

inline constexpr std::uint32_t kPciCommandOffset = 0x04;
inline constexpr std::uint16_t kPciCommandIoSpace = 0x0001;      // bit 0
inline constexpr std::uint16_t kPciCommandMemorySpace = 0x0002;  // bit 1
inline constexpr std::uint16_t kPciCommandBusMaster = 0x0004;    // bit 2
inline constexpr std::uint16_t kPciCommandIntxDisable = 0x0400;  // bit 10

// The command register as the device's config file gives it; nothing, with WHY naming the
// file, when it cannot be read.
std::optional<std::uint16_t> ReadPciCommand(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why);
// The same through CONFIG, the config file at PATH opened for reading.
std::optional<std::uint16_t> ReadPciCommand(const TreeHandle& config, const std::string& path, Refusal& why);

// Empty when COMMAND lets the device decode regions of KIND; otherwise why resourceINDEX of the
// device in DEVICEDIR reaches nothing, and what to do ("as root: echo 1 > …/enable").
std::string DecodingRefusal(const std::string& deviceDir, std::uint16_t command, PciRegionKind kind, unsigned index);

// Unmasks the device's INTx line (clears INTx-disable) through CONFIG, the device's config file
// opened for reading and writing, as user space must for a card bound to uio_pci_generic,
// which masks the line at each interrupt and has no unmask of its own. The register is written
// back as read but for that bit, so the decoding bits are left as they are. False, with WHY,
// when the register could not be read or written.
bool UnmaskPciInterrupt(const TreeHandle& config, const std::string& path, Refusal& why);

}  // namespace mx::driver
