// SPDX-License-Identifier: MIT
// The words a refusal of a tree file for its kind ends with, alike on both systems.
#pragma once

#include "driver/tree_io.h"

namespace mx::driver {

// "not a regular file", "not a directory", ...; empty for TreeFileKind::Any.
inline const char* ExpectedKindText(TreeFileKind kind) {
  switch (kind) {
    case TreeFileKind::Attribute: return "not a regular file";
    case TreeFileKind::InterruptDevice: return "not an interrupt device (a character device or a FIFO)";
    case TreeFileKind::Directory: return "not a directory";
    case TreeFileKind::Any: break;
  }
  return "";
}

}  // namespace mx::driver
