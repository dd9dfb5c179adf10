// SPDX-License-Identifier: MIT
// The Linux side of a card tree's files (see driver/tree_io.h): what a look at a file shows, and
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

// PATH of KIND looked at (opened with O_PATH, neither read nor written), its owner, group, mode
// and size left in INFO. False, with WHY naming the file, when it is missing or of another kind.
bool LookAtTreeFile(const Sysroot& sysroot, const std::string& path, TreeFileKind kind, struct stat& info,
                    Refusal& why);
// A directory of the tree, listed through its descriptor.
posix::UniqueDir OpenTreeDirectory(const Sysroot& sysroot, const std::string& path, Refusal& why);

}  // namespace mx::driver
