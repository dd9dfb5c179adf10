// SPDX-License-Identifier: MIT
// Where a device of the namespace (the driver service) hands the reason it refused a request.
// Each build's library implements it with its debug channel: on Linux (platform/kernel) it is
// held for the calling thread and leads the line of the next OutputDebugStringA of that thread
// (the caller's own message about the failure follows it), or has a line of its own if another
// reason or the thread's end comes first; nothing is kept or printed unless MUXAPHON_DEBUG=1. On
// Windows (platform/win32) it goes to the system's OutputDebugStringA at once ("driver: " and
// the reason), where a debugger, or Wine's debug channel, shows it.
#pragma once

#include <string_view>

namespace mx::devices {

void NoteDebugReason(std::string_view reason);

}  // namespace mx::devices
