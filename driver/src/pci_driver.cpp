// SPDX-License-Identifier: MIT
#include "driver/pci_driver.h"

#include <string>

#include "driver/pci_scan.h"
#include "driver/tree_io.h"
#include "driver/refusal.h"
#if !defined(_WIN32)
#include "driver/v4l2_route.h"
#endif

#include "pci_channel.h"

namespace mx::driver {
namespace {

class PciDriver final : public mx::kernel::Device {
 public:
  explicit PciDriver(const CardNeeds& needs) : m_needs(needs) {}

  std::unique_ptr<mx::kernel::DeviceChannel> OpenChannel(const mx::kernel::ChannelOpenRequest&) override {
    Sysroot sysroot = Sysroot::FromEnvironment();
    Refusal why;
    // Opened for listing: the channel's first scan, which follows at once, lists it.
    TreeHandle devices = OpenTreeFile(sysroot, sysroot.PciDevicesDir(), TreeAccess::Read, TreeFileKind::Directory, why);
    if (!devices.valid()) {
      ReportRefusal(why);  // no channel to keep it: the layer's message follows at once
      return nullptr;
    }
    return std::make_unique<PciDriverChannel>(std::move(sysroot), std::move(devices), m_lastScan, m_needs);
  }

 private:
  const CardNeeds m_needs;
#if defined(_WIN32)
  // The last scan of its channels: the four probe opens of a run read the tree once. It goes, and
  // the devices directory it holds open is closed, with the service (a directory held open cannot
  // be removed until it is closed).
  const std::shared_ptr<LastPciScan> m_lastScan = std::make_shared<LastPciScan>();
#else
  // The last scan of its channels and of the V4L2 route's probe: a run reads the tree once.
  const std::shared_ptr<LastPciScan> m_lastScan = SharedLastPciScan();
#endif
};

}  // namespace

std::shared_ptr<mx::kernel::Device> CreatePciDriver(const CardNeeds& needs) {
  return std::make_shared<PciDriver>(needs);
}

}  // namespace mx::driver
