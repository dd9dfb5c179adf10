// SPDX-License-Identifier: MIT
// Configuration space: DRV_CODE_CONFIG_ACCESS through the device's config file.
#pragma once

#include <string>

#include "driver/refusal.h"
#include "btdrv/drv_records.h"
#include "driver/sysroot.h"
#include "driver/tree_handle.h"

namespace mx::driver {

// Reads or writes the four bytes at the record's offset of the located device's config file.
// A read that cannot be carried out (no such device, offset past what the file gives) gives all
// ones, as a PCI read of an absent device does; such a write does nothing. False, with WHY, when
// it was not carried out (for a read past what the file gives, WHY says why it may be short).
// OPENCONFIG, when given, is that config file already open for reading: a read goes through it.
bool AccessConfigSpace(const Sysroot& sysroot, const DRV_CONFIG_REC& record, Refusal& why,
                       const TreeHandle* openConfig = nullptr);

}  // namespace mx::driver
