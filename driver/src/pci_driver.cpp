#include "driver/pci_driver.h"

#include <sys/stat.h>

#include "pci_channel.h"

namespace mx::driver {
namespace {

class PciDriver final : public mx::kernel::Device {
 public:
  std::unique_ptr<mx::kernel::DeviceChannel> OpenChannel(const mx::kernel::ChannelOpenRequest&) override {
    Sysroot sysroot = Sysroot::FromEnvironment();
    struct stat info {};
    if (::stat(sysroot.PciDevicesDir().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
    return std::make_unique<PciDriverChannel>(std::move(sysroot));
  }
};

}  // namespace

std::shared_ptr<mx::kernel::Device> CreatePciDriver() { return std::make_shared<PciDriver>(); }

}  // namespace mx::driver
