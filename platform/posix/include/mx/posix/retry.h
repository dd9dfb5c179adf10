// SPDX-License-Identifier: MIT
// A system call interrupted by a signal is simply made again.
#pragma once

#include <cerrno>
#include <utility>

namespace mx::posix {

// Calls call() until it returns something other than -1 with errno EINTR.
template <typename Call>
auto RetryOnInterrupt(Call&& call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace mx::posix
