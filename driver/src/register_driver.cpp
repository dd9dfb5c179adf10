// SPDX-License-Identifier: MIT
// The program's start-up puts the driver service into the device namespace. On Windows it
// answers only for a tree named by MUXAPHON_SYSROOT: without one, "\\.\WINDRVR.vxd" is the
// system's, a real kernel driver of that name where one is installed.
#include "driver/pci_driver.h"
#include "driver/sysroot.h"

namespace mx::driver {

void RegisterPciDriver(const CardNeeds& needs) {
#if defined(_WIN32)
  if (SysrootFromEnvironment().empty()) return;
#endif
  mx::kernel::RegisterDevice(kPciDriverDeviceName, CreatePciDriver(needs));
}

}  // namespace mx::driver
