// SPDX-License-Identifier: MIT
// What each system tells a process about itself.
#pragma once

namespace mx::framework {

// The program's file name without its directory ("muxaphon", "muxaphon.exe"), for messages.
const char* ProcessFileName();

}  // namespace mx::framework
