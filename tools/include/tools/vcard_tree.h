// SPDX-License-Identifier: MIT
// The layout of a virtual card tree: a sysroot whose sys/bus/pci/devices holds Bt8x8 devices
// with the files the driver service reads. The tool and the tests build trees only through this.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/chips.h"

namespace mx::vcard {
// A file at the root that marks a directory as a virtual card tree, so that replacing one can
// never remove a directory that is something else.
inline constexpr const char* kTreeMarker = ".muxaphon-vcard";
inline constexpr unsigned kMaxCards = 16;

// A chip of the family as card/chips.h lists it.
using Chip = BT8X8_CHIP;

struct VirtualRegion {
  unsigned index = 0;  // base-address register, N of resourceN
  bool io = false;
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  bool prefetchable = false;
};

struct VirtualCard {
  std::string name;  // device directory, "DDDD:BB:SS.F"
  std::uint32_t vendor = BT8X8_VENDOR_ID;
  std::uint32_t device = 0;
  std::uint32_t subsystemVendor = 0;  // 0: a board that sets no subsystem ids, as early Bt848 boards
  std::uint32_t subsystemDevice = 0;
  std::vector<VirtualRegion> regions;
  std::uint32_t irq = 0;
  // uio/uioN and dev/uioN, as a card bound to uio_pci_generic has; dev/uioN is a FIFO.
  std::optional<unsigned> uio;
  // The command register decodes the card's memory and I/O regions.
  bool decoding = true;
  // Owned by the kernel's bttv, when set: a driver link to bttv, video4linux/videoN with its name,
  // and dev/videoN a character device of these numbers (a real V4L2 node's, such as vivid's; only
  // root may make one). No UIO entry then: bttv, not uio_pci_generic, holds the card.
  struct V4l2Node {
    unsigned number = 0;  // N of videoN
    unsigned major = 0, minor = 0;
  };
  std::optional<V4l2Node> v4l2;
};

// The card the tool makes for CHIP as the POSITION-th card of a tree: its own slot, a 4 KiB
// 32-bit prefetchable memory region at its own base, its own interrupt line.
VirtualCard StandardCard(const Chip& chip, unsigned position);

// The 256-byte configuration space: ids, command (decoding as the card says, bus master on),
// class, BARs, interrupt line and pin.
std::vector<std::uint8_t> ConfigSpaceOf(const VirtualCard& card);
// The "resource" file: one line per base-address register and the ROM.
std::string ResourceFileOf(const VirtualCard& card);

std::string DeviceDir(const std::string& root, const std::string& deviceName);
bool IsVirtualTree(const std::string& root);

// Makes ROOT a tree holding CARDS. An existing empty directory is used; an existing virtual
// card tree is replaced only when REPLACE is set; anything else is refused.
bool CreateTree(const std::string& root, const std::vector<VirtualCard>& cards, bool replace, std::string& why);
// Adds one device directory to an existing tree.
bool AddCard(const std::string& root, const VirtualCard& card, std::string& why);

struct RaisedInterrupts {
  std::uint32_t total = 0;  // the card's interrupt count afterwards
  bool delivered = false;   // a driver had the interrupt device open
};

// How long raising waits, at most, for another raiser of the same card and for room in a FIFO
// that its reader does not empty.
inline constexpr std::chrono::milliseconds kRaisePatience{3000};

// The most interrupts one raise takes: each one a program hears costs a few system calls.
inline constexpr std::uint32_t kMaxRaisedInterrupts = 100000;

// Raises COUNT interrupts on the card DEVICENAME: each adds one to uio/uioN/event, which is
// replaced whole, and writes the new count to the FIFO dev/uioN, as a UIO device reports its
// count. When nobody has the interrupt enabled they are only counted, all in one step. Gives
// up, with WHY, after PATIENCE.
bool RaiseInterrupts(const std::string& root, const std::string& deviceName, std::uint32_t count,
                     RaisedInterrupts& raised, std::string& why, std::chrono::milliseconds patience = kRaisePatience);

}  // namespace mx::vcard
