// SPDX-License-Identifier: MIT
// The Linux side of a card tree's files (see driver/tree_io.h): opening with open(2) flags and
// directory streams. Paths resolve inside the Sysroot (see Sysroot::Open).
#pragma once

#include <sys/stat.h>

#include <string>

#include "driver/refusal.h"
#include "driver/sysroot.h"
#include "driver/tree_io.h"
#include "mx/posix/unique_dir.h"
#include "mx/posix/unique_fd.h"

namespace mx::driver {

// How a file of MODE is named in a refusal: "a regular file", "a FIFO", "a symbolic link", ...
const char* FileKindName(mode_t mode);

// PATH opened with FLAGS (O_NONBLOCK and O_CLOEXEC added; O_PATH as given) and checked to be of
// KIND. Invalid, with WHY naming the file, when it cannot be opened or is of another kind; errno
// then still holds the open's error (0 when refused for its kind).
posix::UniqueFd OpenTreeFile(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                             Refusal& why);
// The same, with what the kind check's fstat saw left in INFO (for a directory opened with
// O_DIRECTORY, which the open itself checks, one more fstat fills it).
posix::UniqueFd OpenTreeFile(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                             Refusal& why, struct stat& info);
// A directory of the tree, listed through its descriptor.
posix::UniqueDir OpenTreeDirectory(const Sysroot& sysroot, const std::string& path, Refusal& why);

}  // namespace mx::driver
