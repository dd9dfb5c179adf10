// SPDX-License-Identifier: MIT
// Reading a card's registers without registering it: the card stays free for the program,
// which may hold it while the tools look.
#pragma once

#include <optional>
#include <string>

#include "driver/refusal.h"
#include "driver/sysroot.h"
#include "pin_decoder.h"

namespace mx::vcard {

struct RegisterRead {
  enum class Step { Regions, Open, Map, Done };
  std::optional<CardRegisters> registers;
  Step reached = Step::Regions;  // the step that failed, or Done
  driver::Refusal why;           // its error: errno of a failed open or mapping; 0 when the tree is at fault
};

// Maps register space 0 (resource0) of DEVICEDIR, a device directory inside SYSROOT, and reads
// the three registers. WRITABLE opens and maps it for reading and writing, as the driver service
// does, so that a refusal is the one the program would meet.
RegisterRead MapCardRegisters(const driver::Sysroot& sysroot, const std::string& deviceDir, bool writable);

// The same, read-only, for "show".
std::optional<CardRegisters> ReadCardRegisters(const driver::Sysroot& sysroot, const std::string& deviceDir,
                                               driver::Refusal& why);

}  // namespace mx::vcard
