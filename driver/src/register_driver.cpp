// SPDX-License-Identifier: MIT
// Linked into the program so that the driver service answers whenever it runs.
#include "driver/pci_driver.h"

namespace {

const bool g_registered = [] {
  mx::kernel::RegisterDevice(mx::driver::kPciDriverDeviceName, mx::driver::CreatePciDriver());
  return true;
}();

}  // namespace
