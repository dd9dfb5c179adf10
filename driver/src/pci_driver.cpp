// SPDX-License-Identifier: MIT
#include "driver/pci_driver.h"

#include <string>

#include "driver/tree_io.h"
#include "mx/debug_reason.h"

#include "pci_channel.h"

namespace mx::driver {
namespace {

class PciDriver final : public mx::kernel::Device {
 public:
  std::unique_ptr<mx::kernel::DeviceChannel> OpenChannel(const mx::kernel::ChannelOpenRequest&) override {
    Sysroot sysroot = Sysroot::FromEnvironment();
    std::string why;
    // Opened for listing: the channel's first scan, which follows at once, lists it.
    TreeHandle devices = OpenTreeFile(sysroot, sysroot.PciDevicesDir(), TreeAccess::Read, TreeFileKind::Directory, why);
    if (!devices.valid()) {
      mx::kernel::NoteDebugReason(why);  // no channel to keep it: the layer's message follows at once
      return nullptr;
    }
    return std::make_unique<PciDriverChannel>(std::move(sysroot), std::move(devices));
  }
};

}  // namespace

std::shared_ptr<mx::kernel::Device> CreatePciDriver() { return std::make_shared<PciDriver>(); }

}  // namespace mx::driver
