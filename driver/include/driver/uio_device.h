// SPDX-License-Identifier: MIT
// The interrupt device of a PCI device bound to Linux UIO (uio_pci_generic): the device
// directory's uio/uioN entry names $SYSROOT/dev/uioN, and uio/uioN/event counts interrupts.
// A virtual card has the same entries, with a FIFO as dev/uioN.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/refusal.h"
#include "driver/sysroot.h"

namespace mx::driver {

// "uioN" of the device, the lowest N when there are several; nothing when it has none.
std::optional<std::string> FindUioName(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why);

// The device's interrupt count as uio/uioN/event gives it.
std::optional<std::uint32_t> ReadUioEventCount(const Sysroot& sysroot, const std::string& deviceDir,
                                               const std::string& uioName, Refusal& why);

std::string UioEventPath(const std::string& deviceDir, const std::string& uioName);

}  // namespace mx::driver
