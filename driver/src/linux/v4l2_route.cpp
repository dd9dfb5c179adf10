// SPDX-License-Identifier: MIT
#include "driver/v4l2_route.h"

namespace mx::driver {

std::optional<V4l2RouteCard> FirstCardOnV4l2Route(const Sysroot& sysroot, const PciScan& scan, std::uint32_t vendor,
                                                  std::uint32_t device, Refusal& why) {
  for (const PciDevice& found : scan.devices) {
    if (found.vendor != vendor || found.device != device) continue;
    std::optional<V4l2VideoNode> node = FindV4l2VideoNode(sysroot, found.dir, why);
    if (!node) return std::nullopt;
    return V4l2RouteCard{found, std::move(*node)};
  }
  return std::nullopt;
}

V4l2RouteProbe ProbeV4l2Route(std::uint32_t vendor, std::uint32_t device, Refusal& why) {
  V4l2RouteProbe probe;
  const Sysroot sysroot = Sysroot::FromEnvironment();
  Refusal scanWhy;
  const std::shared_ptr<LastPciScan> last = SharedLastPciScan();
  const std::optional<PciScan> scan = ScanPciDevices(sysroot, scanWhy, vendor, last.get());
  // A tree that cannot be scanned is the channel's to refuse, as the register path meets it.
  if (!scan) return probe;
  std::optional<V4l2RouteCard> card = FirstCardOnV4l2Route(sysroot, *scan, vendor, device, why);
  if (!card) return probe;
  probe.onRoute = true;
  V4l2Card opened = V4l2Card::Open(sysroot, card->node.node, why);
  if (opened.valid()) probe.card.emplace(std::move(opened));
  return probe;
}

std::shared_ptr<LastPciScan> SharedLastPciScan() {
  static const std::shared_ptr<LastPciScan> last = std::make_shared<LastPciScan>();
  return last;
}

}  // namespace mx::driver
