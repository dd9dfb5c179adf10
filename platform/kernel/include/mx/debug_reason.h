// SPDX-License-Identifier: MIT
// The Linux side of the debug channel (mx/win_debug.h): a service that refuses a request hands
// its reason here. It is held for the calling thread and printed on the same line as the next
// OutputDebugStringA of that thread (the caller's own message about the failure), or on a line of
// its own if another reason or the thread's end comes first. Nothing is kept or printed unless
// MUXAPHON_DEBUG=1.
#pragma once

#include <string_view>

namespace mx::kernel {

bool DebugOutputEnabled();
void NoteDebugReason(std::string_view reason);

}  // namespace mx::kernel
