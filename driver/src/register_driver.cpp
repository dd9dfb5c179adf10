// SPDX-License-Identifier: MIT
// Linked into the program so that the driver service answers whenever it runs. On Windows it
// answers only for a tree named by MUXAPHON_SYSROOT: without one, "\\.\WINDRVR.vxd" is the
// system's, a real kernel driver of that name where one is installed.
#include <cstdlib>

#include "driver/pci_driver.h"
#include "driver/sysroot.h"

namespace {

const bool g_registered = [] {
#if defined(_WIN32)
  const char* root = std::getenv(mx::driver::kSysrootVariable);
  if (root == nullptr || *root == '\0') return false;
#endif
  mx::kernel::RegisterDevice(mx::driver::kPciDriverDeviceName, mx::driver::CreatePciDriver());
  return true;
}();

}  // namespace
