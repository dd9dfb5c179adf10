// SPDX-License-Identifier: MIT
// Which route a card takes: a Bt8x8 card whose PCI device has a V4L2 video node (a kernel
// driver, bttv, owns it) is driven through that node and never through its registers, which the
// driver rewrites on every open and close of it; any other card through its registers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "driver/pci_scan.h"
#include "driver/refusal.h"
#include "driver/sysroot.h"
#include "driver/v4l2_card.h"

namespace mx::driver {

// A card on the V4L2 route: the PCI device and the node its driver registered.
struct V4l2RouteCard {
  PciDevice device;
  V4l2VideoNode node;
};

// In SCAN, the card the probe opens for VENDOR:DEVICE (the first of them, card 0 as the card
// access layer counts), when it is on the V4L2 route. Nothing when the scan has no such card or
// its card has no video node: the register path then. WHY is set when the card's video4linux
// directory is there but cannot be read.
std::optional<V4l2RouteCard> FirstCardOnV4l2Route(const Sysroot& sysroot, const PciScan& scan, std::uint32_t vendor,
                                                  std::uint32_t device, Refusal& why);

// The card on the V4L2 route whose node NODE is, assessed as the program would meet it: the node
// opened for reading and writing (the rights: the node's group), the driver's card and inputs,
// and no other program holding the priority record, which makes every change "in use".
V4l2Assessment AssessV4l2Node(const Sysroot& sysroot, const V4l2VideoNode& node);

// The probe's answer for one chip: whether the chip's first card is on the V4L2 route, and then
// its node opened for reading and writing.
struct V4l2RouteProbe {
  bool onRoute = false;
  std::optional<V4l2Card> card;  // on the route, empty when the node cannot be opened (WHY says why)
};

// The routes of the chips' first cards on the machine the driver service serves
// (MUXAPHON_SYSROOT), from one scan, the driver service's last one: the probe reads the tree once
// for all four chips, and the channels it opens take the same scan again.
class V4l2Routes {
 public:
  static V4l2Routes Scan(std::uint32_t vendor);
  V4l2RouteProbe Probe(std::uint32_t device, Refusal& why) const;

 private:
  V4l2Routes(Sysroot sysroot, std::uint32_t vendor, std::optional<PciScan> scan)
      : m_sysroot(std::move(sysroot)), m_vendor(vendor), m_scan(std::move(scan)) {}

  Sysroot m_sysroot;
  std::uint32_t m_vendor;
  std::optional<PciScan> m_scan;  // empty: the tree cannot be scanned, which the channel refuses
};

// The last scan the driver service's channels and the V4L2 route's probe share (Linux).
std::shared_ptr<LastPciScan> SharedLastPciScan();

}  // namespace mx::driver
