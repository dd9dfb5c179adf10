// SPDX-License-Identifier: MIT
// What the running kernel lets a user program do with a card's registers: lockdown, and
// strict I/O memory, which refuses to map a region that a bound driver has claimed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/lockdown.h"
#include "driver/sysroot.h"

namespace mx::check {

// The lockdown as the driver service reads it for its advice.
using driver::Lockdown;
using driver::LockdownName;
using driver::LockdownState;
using driver::ParseLockdown;
using driver::ReadLockdown;

enum class Tristate { No, Yes, Unknown };
const char* TristateName(Tristate value);

struct IoMemoryState {
  Tristate strict = Tristate::Unknown;  // busy regions refused to user mappings
  bool relaxedOnCommandLine = false;    // iomem=relaxed
  bool commandLineRead = false;
  std::string configSource;                     // the kernel config file read, empty when none could be
  Tristate ioStrictDevmem = Tristate::Unknown;  // CONFIG_IO_STRICT_DEVMEM (with CONFIG_STRICT_DEVMEM)
  std::string why;                              // what could not be found out
};

// The last iomem= word of a kernel command line: true for "relaxed".
bool CommandLineRelaxesIoMemory(std::string_view cmdline);
// CONFIG_IO_STRICT_DEVMEM and CONFIG_STRICT_DEVMEM both =y in a kernel config text.
Tristate ConfigHasIoStrictDevmem(std::string_view config);

// The files of SYSROOT: proc/cmdline, boot/config-RELEASE (RELEASE from
// proc/sys/kernel/osrelease, else uname) or proc/config.gz.
IoMemoryState ReadIoMemoryState(const driver::Sysroot& sysroot);

}  // namespace mx::check
