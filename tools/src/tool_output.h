// SPDX-License-Identifier: MIT
// The start and end of a tool's output: a report that did not reach its reader is a failure,
// not a success, and a closed descriptor never becomes a file the tool writes.
#pragma once

namespace mx::tools {

// What a tool does first: descriptors 0 to 2 made open (mx::posix). False when that cannot be
// done; the tool then ends with its failure status before it opens anything.
bool StartOutput();

// Flushes and closes stdout. When that or any earlier write to it failed, says so on stderr in
// one line ("PROGRAM: cannot write to standard output: REASON") and gives FAILED; else STATUS.
int FinishOutput(const char* program, int status, int failed);

}  // namespace mx::tools
