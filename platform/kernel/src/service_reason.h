// SPDX-License-Identifier: MIT
// A reason one of our services (the driver, the profile service) gives for a failed call: held
// for the calling thread and put, after the service's name, in front of the thread's next debug
// line (see mx/debug_reason.h), as Wine's debug channels name the module that warns.
#pragma once

#include <string_view>

namespace mx::kernel {

void NoteServiceReason(std::string_view service, std::string_view reason);

}  // namespace mx::kernel
