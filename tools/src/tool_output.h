// SPDX-License-Identifier: MIT
// The end of a tool's output: a report that did not reach its reader is a failure, not a success.
#pragma once

namespace mx::tools {

// Flushes and closes stdout. When that or any earlier write to it failed, says so on stderr in
// one line ("PROGRAM: cannot write to standard output: REASON") and gives FAILED; else STATUS.
int FinishOutput(const char* program, int status, int failed);

}  // namespace mx::tools
