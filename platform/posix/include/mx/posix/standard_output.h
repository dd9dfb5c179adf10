// SPDX-License-Identifier: MIT
// A program's printed answer: a report, usage or version text that did not reach its reader is a
// failure, not a success.
#pragma once

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mx::posix {

// A write past the file size limit (ulimit -f) raises SIGXFSZ, which ends the process by default
// and leaves half a report without a word. Held back for the whole process, the write fails with
// EFBIG instead and is reported as a full disk is. Called at the start, before any thread.
inline void FailWritesPastTheFileSizeLimit() {
  sigset_t fileSize;
  sigemptyset(&fileSize);
  sigaddset(&fileSize, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &fileSize, nullptr);
}

// Flushes and closes stdout. When that or any earlier write to it failed, says so on stderr in
// one line ("PROGRAM: cannot write to standard output: REASON") and gives FAILED; else STATUS.
inline int FinishStandardOutput(const char* program, int status, int failed) {
  errno = 0;
  int error = std::fflush(stdout) != 0 ? errno : 0;
  // The error flag stays set from a write that failed before (inside a printf), whose errno is gone.
  bool broken = error != 0 || std::ferror(stdout) != 0;
  errno = 0;
  if (std::fclose(stdout) != 0 && !broken) {
    error = errno;
    broken = true;
  }
  if (!broken) return status;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
               error != 0 ? std::strerror(error) : "a write failed");
  return failed;
}

}  // namespace mx::posix
