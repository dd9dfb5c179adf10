// SPDX-License-Identifier: MIT
#include "driver/v4l2_route.h"

#include <linux/videodev2.h>

#include <cerrno>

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

V4l2Assessment AssessV4l2Node(const Sysroot& sysroot, const V4l2VideoNode& node) {
  V4l2Assessment assessment;
  assessment.node = node;
  const V4l2Card card = V4l2Card::Open(sysroot, node.node, assessment.refusal);
  if (!card.valid()) return assessment;
  assessment.identity = card.Identity(assessment.refusal);
  if (!assessment.identity) return assessment;
  std::optional<std::vector<V4l2Input>> inputs = card.Inputs(assessment.refusal);
  if (!inputs) return assessment;
  assessment.inputs = std::move(*inputs);
  if (card.HasControl(kBttvAutoMuteControl)) {
    Refusal unread;  // a value that cannot be read is only not shown
    assessment.autoMute = card.Control(kBttvAutoMuteControl, unread);
  }
  const std::optional<std::uint32_t> priority = card.Priority(assessment.refusal);
  if (priority && *priority >= V4L2_PRIORITY_RECORD) {
    assessment.refusal = {node.node + " is in use: another program holds its V4L2 priority for recording", node.node,
                          EBUSY};
    assessment.refusal.remedy = "; close it (a recording or TV program), then try again";
  }
  return assessment;
}

V4l2Routes V4l2Routes::Scan(std::uint32_t vendor) {
  Sysroot sysroot = Sysroot::FromEnvironment();
  Refusal scanWhy;
  const std::shared_ptr<LastPciScan> last = SharedLastPciScan();
  std::optional<PciScan> scan = ScanPciDevices(sysroot, scanWhy, vendor, last.get());
  return V4l2Routes(std::move(sysroot), vendor, std::move(scan));
}

V4l2RouteProbe V4l2Routes::Probe(std::uint32_t device, Refusal& why) const {
  V4l2RouteProbe probe;
  // A tree that cannot be scanned is the channel's to refuse, as the register path meets it.
  if (!m_scan) return probe;
  std::optional<V4l2RouteCard> card = FirstCardOnV4l2Route(m_sysroot, *m_scan, m_vendor, device, why);
  if (!card) return probe;
  probe.onRoute = true;
  V4l2Card opened = V4l2Card::Open(m_sysroot, card->node.node, why);
  if (opened.valid()) probe.card.emplace(std::move(opened));
  return probe;
}

std::shared_ptr<LastPciScan> SharedLastPciScan() {
  static const std::shared_ptr<LastPciScan> last = std::make_shared<LastPciScan>();
  return last;
}

}  // namespace mx::driver
