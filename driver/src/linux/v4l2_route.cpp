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

}  // namespace mx::driver
