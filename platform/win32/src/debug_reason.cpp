// SPDX-License-Identifier: MIT
// The driver service's reasons on Windows: the system's debug output, one string each, before
// the card access layer's own message about the failure.
#include "mx/debug_reason.h"

#include <windows.h>

#include <string>

namespace mx::devices {

void NoteDebugReason(std::string_view reason) {
  if (reason.empty()) return;
  const std::string line = "driver: " + std::string(reason) + "\n";
  ::OutputDebugStringA(line.c_str());
}

}  // namespace mx::devices
