// SPDX-License-Identifier: MIT
#include "tool_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mx/posix/standard_descriptors.h"

namespace mx::tools {

bool StartOutput() { return mx::posix::OpenNullOntoClosedStandardDescriptors(); }

int FinishOutput(const char* program, int status, int failed) {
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

}  // namespace mx::tools
