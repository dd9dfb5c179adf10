// SPDX-License-Identifier: MIT
// The Bt848-family devices of a tree, as the driver service's scan finds them: every identity
// file is read through its non-blocking, kind-checked readers inside the tree, so a FIFO in an
// unrelated device cannot hang the tools and no link leads the scan out of the tree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/refusal.h"
#include "driver/sysroot.h"
#include "tools/vcard_tree.h"

namespace mx::vcard {

struct Bt8x8Device {
  std::string name;  // "DDDD:BB:SS.F"
  std::string dir;
  const Chip* chip = nullptr;
};

struct Bt8x8Devices {
  std::vector<Bt8x8Device> cards;    // in the sorted order of their names, as the driver lists them
  std::vector<std::string> skipped;  // entries whose identity could not be read, and why
};

// Fails, with WHY, only when the devices directory cannot be read.
std::optional<Bt8x8Devices> FindBt8x8Devices(const driver::Sysroot& sysroot, driver::Refusal& why);

}  // namespace mx::vcard
