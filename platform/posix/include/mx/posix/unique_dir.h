// SPDX-License-Identifier: MIT
// A directory stream that closes itself.
#pragma once

#include <dirent.h>

#include <memory>

namespace mx::posix {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace mx::posix
