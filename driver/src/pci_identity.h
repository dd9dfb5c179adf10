// SPDX-License-Identifier: MIT
// The identity words of a device directory, for the scans of both systems.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/refusal.h"
#include "driver/sysroot.h"

namespace mx::driver {

// One 16-bit identity word ("vendor" or "device") from FILE of the device directory DIR.
std::optional<std::uint32_t> ReadIdentityWord(const Sysroot& sysroot, const std::string& dir, const char* file,
                                              Refusal& why);

}  // namespace mx::driver
