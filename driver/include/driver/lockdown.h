// SPDX-License-Identifier: MIT
// The kernel's lockdown, which keeps a card's registers from every program, root's too: read by
// the driver service for its advice on a refused card and by muxaphon-check alike.
#pragma once

#include <string>
#include <string_view>

#include "driver/sysroot.h"

namespace mx::driver {

enum class Lockdown { Absent, None, Integrity, Confidentiality, Unknown };

struct LockdownState {
  Lockdown state = Lockdown::Absent;
  std::string word;  // the word in brackets, as the file gives it
  std::string why;   // for Unknown: what was not understood
};

// The text of /sys/kernel/security/lockdown: "none [integrity] confidentiality".
LockdownState ParseLockdown(std::string_view text);
// The lockdown file of SYSROOT; Absent where the kernel has none.
LockdownState ReadLockdown(const Sysroot& sysroot);
const char* LockdownName(Lockdown state);
// Integrity and confidentiality both refuse the mapping of a card's registers.
inline bool LockdownBlocksRegisters(const LockdownState& lockdown) {
  return lockdown.state == Lockdown::Integrity || lockdown.state == Lockdown::Confidentiality;
}
// What a lockdown that blocks the registers means and what to do, as the driver service's advice
// and muxaphon-check say it: "the kernel is in lockdown (integrity), which ...".
std::string LockdownRemedy(const LockdownState& lockdown);

}  // namespace mx::driver
