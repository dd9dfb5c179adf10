// SPDX-License-Identifier: MIT
// Resources: a device's regions from its "resource" file and its interrupt from "irq".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/refusal.h"
#include "driver/sysroot.h"

namespace mx::driver {

// Region flags as the resource file gives them (the kernel's IORESOURCE_ bits).
inline constexpr std::uint64_t kResourceIo = 0x100;
inline constexpr std::uint64_t kResourceMemory = 0x200;
inline constexpr std::uint64_t kResourcePrefetch = 0x2000;
inline constexpr std::uint64_t kResourceSizeAlign = 0x40000;
// Base-address registers 0 to 5 have a resourceN file; later lines (ROM, bridge windows) do not.
inline constexpr unsigned kBaseAddressRegisters = 6;

enum class PciRegionKind { Memory, Io };

struct PciRegion {
  unsigned index = 0;  // N of resourceN, the base-address register
  PciRegionKind kind = PciRegionKind::Memory;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
};

// The memory and I/O regions of base-address registers 0 to 5, in register order. A file that
// does not read as lines of three hex numbers is malformed as a whole: nothing of it is trusted.
std::optional<std::vector<PciRegion>> ReadPciRegions(const Sysroot& sysroot, const std::string& deviceDir,
                                                     Refusal& why);

// The interrupt line; 0 means none.
std::optional<std::uint32_t> ReadPciIrq(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why);

std::string RegionFilePath(const std::string& deviceDir, unsigned index);
// A region's file at PATH of FILESIZE bytes holds the whole REGION, so that nothing maps or reads
// past its end; false, with WHY naming the file, when it is shorter.
bool RegionFileHolds(std::uint64_t fileSize, const PciRegion& region, const std::string& path, Refusal& why);
// The region whose file the card's lock is taken on: resource0, which only the card's users may
// open (config is readable by all, and a reader's lock on it must not keep the card from them).
inline constexpr unsigned kCardLockRegion = 0;
// Its path.
std::string CardLockFilePath(const std::string& deviceDir);

}  // namespace mx::driver
