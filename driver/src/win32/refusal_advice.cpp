// SPDX-License-Identifier: MIT
// What a user can do about a refused card on Windows. The Linux causes (groups, a kernel driver
// bound to the card, the kernel's lockdown) have no counterpart in a tree read through kernel32;
// what remains is the right to write the card's files.
#include <windows.h>

#include "driver/refusal_advice.h"

namespace mx::driver {

void AddRefusalAdvice(const Sysroot&, const std::string&, Refusal& refusal, bool) {
  if (refusal.error == ERROR_ACCESS_DENIED) refusal.remedy += "; run as a user who may read and write the card's files";
}

}  // namespace mx::driver
