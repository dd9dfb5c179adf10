// SPDX-License-Identifier: MIT
// What a user can do about a refused card: the words that follow the file and the system's
// reason in a refusal ("…/config: Permission denied; run as root or join group video").
#pragma once

#include <string>

#include "driver/refusal.h"
#include "driver/sysroot.h"

namespace mx::driver {

// Adds to REFUSAL's remedy after opening (or, with MAPPING, mapping) its file of the card in
// DEVICEDIR failed with its error: the rights the file wants and the user's groups (as
// $SYSROOT/etc/group lists them, against the process's own), the kernel driver bound to the card,
// the kernel's lockdown. Each piece begins with "; "; nothing when there is nothing to add.
void AddRefusalAdvice(const Sysroot& sysroot, const std::string& deviceDir, Refusal& refusal, bool mapping);

#if !defined(_WIN32)
// Only the rights: what a refused file that is no card file (a kernel driver's video node) wants
// of the user, in the file's own group.
void AddAccessAdvice(const Sysroot& sysroot, Refusal& refusal);
#endif

}  // namespace mx::driver
