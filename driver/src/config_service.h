// SPDX-License-Identifier: MIT
// Configuration space: DRV_CODE_CONFIG_ACCESS through the device's config file.
#pragma once

#include <string>

#include "btdrv/drv_records.h"
#include "driver/sysroot.h"
#include "driver/tree_handle.h"

namespace mx::driver {

// Reads or writes the four bytes at the record's offset of the located device's config file.
// A read that cannot be carried out (no such device, offset past the end of a short file)
// gives all ones, as a PCI read of an absent device does; such a write does nothing.
// False, with WHY, when it was not carried out. HELDCONFIG, when given, is the device's config
// file already open for reading and writing (the file a registration locks), used instead of
// opening the file again.
bool AccessConfigSpace(const Sysroot& sysroot, const DRV_CONFIG_REC& record, std::string& why,
                       const TreeHandle* heldConfig = nullptr);

}  // namespace mx::driver
