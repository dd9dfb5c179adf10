// SPDX-License-Identifier: MIT
// The one reader of MUXAPHON_SYSROOT, and the paths of a tree, alike on both systems; how a path
// is opened inside it is each system's.
#include <cstdlib>

#include "driver/sysroot.h"

namespace mx::driver {

std::string SysrootFromEnvironment() {
  const char* root = std::getenv(kSysrootVariable);
  return root != nullptr ? root : "";
}

Sysroot Sysroot::FromEnvironment() {
  const std::string root = SysrootFromEnvironment();
  return Sysroot(root.empty() ? "/" : root);
}

std::string Sysroot::DeviceDir(std::string_view deviceName) const {
  return PciDevicesDir() + "/" + std::string(deviceName);
}

std::string Sysroot::DevNode(std::string_view name) const {
  return m_prefix + "/" + kDevPath + "/" + std::string(name);
}

}  // namespace mx::driver
