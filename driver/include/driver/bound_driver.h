// SPDX-License-Identifier: MIT
// The kernel driver bound to a PCI device, as its directory's "driver" link names it: read by the
// driver service for its advice on a refused mapping and by muxaphon-check alike.
#pragma once

#include <string>

#include "driver/sysroot.h"

namespace mx::driver {

struct DriverBinding {
  enum class State { None, Bound, Dangling, Unknown };
  State state = State::None;
  std::string name;    // the driver, for Bound and Dangling (the link's last part)
  std::string target;  // what the link says
  std::string why;     // for Unknown: what could not be read, naming the link
};

// The driver link of DEVICEDIR, read through the device directory's descriptor inside the tree;
// where it leads is resolved inside the tree too (Dangling when it leads nowhere).
DriverBinding ReadBoundDriver(const Sysroot& sysroot, const std::string& deviceDir);
// How the user takes the card from kernel driver NAME: "unload bttv (sudo modprobe -r bttv)".
std::string UnloadRemedy(const std::string& name);

}  // namespace mx::driver
