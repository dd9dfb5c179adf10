// SPDX-License-Identifier: MIT
// The PCI driver service behind the device channel "\\.\WINDRVR.vxd": it answers the ten
// control codes from the sysfs tree under MUXAPHON_SYSROOT.
#pragma once

#include <memory>

#include "driver/card_assessment.h"
#include "mx/device_namespace.h"

namespace mx::driver {

inline constexpr const char* kPciDriverDeviceName = "WINDRVR.vxd";
// The interface version the service reports: 4.00.
inline constexpr unsigned kPciDriverVersion = 400;

// The device; each channel reads MUXAPHON_SYSROOT when it is opened, and the open fails when
// $MUXAPHON_SYSROOT/sys/bus/pci/devices does not exist. A card is registered only when it has
// what NEEDS asks (see AssessCard), so that the program's user learns why first.
std::shared_ptr<mx::kernel::Device> CreatePciDriver(const CardNeeds& needs = {});

// Registers the device under kPciDriverDeviceName, as the program's start-up does before its
// first channel opens; on Windows only when MUXAPHON_SYSROOT names a tree.
void RegisterPciDriver(const CardNeeds& needs = {});

}  // namespace mx::driver
