// SPDX-License-Identifier: MIT
// An open file of a card tree, closed when it goes: a descriptor on Linux, a handle on Windows.
// The driver service's own code holds files only as this type and reaches them only through
// driver/tree_io.h, so that it is the same on both.
#pragma once

#if defined(_WIN32)
#include "driver/win32_handle.h"
namespace mx::driver {
using TreeHandle = Win32Handle;
}  // namespace mx::driver
#else
#include "mx/posix/unique_fd.h"
namespace mx::driver {
using TreeHandle = posix::UniqueFd;
}  // namespace mx::driver
#endif
