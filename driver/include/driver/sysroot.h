// The one place that turns MUXAPHON_SYSROOT into the paths the driver reads. The variable names
// a directory that stands for "/"; unset or empty, it is "/", the real machine.
#pragma once

#include <string>
#include <string_view>

namespace mx::driver {

inline constexpr const char* kSysrootVariable = "MUXAPHON_SYSROOT";

class Sysroot {
 public:
  explicit Sysroot(std::string_view root);
  static Sysroot FromEnvironment();

  // The root as given ("/" for the real machine).
  std::string root() const { return m_prefix.empty() ? std::string("/") : m_prefix; }
  std::string PciDevicesDir() const { return m_prefix + "/sys/bus/pci/devices"; }
  std::string DeviceDir(std::string_view deviceName) const;
  // A node under dev/, such as an interrupt device "uio0".
  std::string DevNode(std::string_view name) const;

 private:
  std::string m_prefix;  // the root without trailing slashes; empty for "/"
};

}  // namespace mx::driver
