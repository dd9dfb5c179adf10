// SPDX-License-Identifier: MIT
// Descriptors 0 to 2 as a program's start needs them. A program started with one of them closed
// would give that number to the first file it opens, and whatever it then prints to stdout or
// stderr would land in that file: a card's registers, a settings file.
#pragma once

#include <fcntl.h>

#include <cerrno>

#include "mx/posix/retry.h"

namespace mx::posix {

// Opens /dev/null onto each of descriptors 0 to 2 that is closed; one that is open stays as it
// is. Each is opened for the other direction (stdin for writing, stdout and stderr for reading),
// as the C library does for set-user-ID programs, so that a read or write on it still fails as
// on the closed descriptor: a tool still tells that its report went nowhere. Called first in
// each program, before it opens anything else. False when /dev/null cannot be opened: the
// program must then end before it opens a file.
inline bool OpenNullOntoClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open by now, so the lowest free number, which open takes, is FD itself.
    const int opened = RetryOnInterrupt([&] { return ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY); });
    if (opened != fd) return false;
  }
  return true;
}

}  // namespace mx::posix
