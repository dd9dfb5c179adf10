#include "driver/sysroot.h"

#include <cstdlib>

namespace mx::driver {

Sysroot::Sysroot(std::string_view root) : m_prefix(root) {
  while (!m_prefix.empty() && m_prefix.back() == '/') m_prefix.pop_back();
}

Sysroot Sysroot::FromEnvironment() {
  const char* root = std::getenv(kSysrootVariable);
  return Sysroot(root != nullptr && *root != '\0' ? root : "/");
}

std::string Sysroot::DeviceDir(std::string_view deviceName) const {
  return PciDevicesDir() + "/" + std::string(deviceName);
}

std::string Sysroot::DevNode(std::string_view name) const { return m_prefix + "/dev/" + std::string(name); }

}  // namespace mx::driver
