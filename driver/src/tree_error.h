// SPDX-License-Identifier: MIT
// Where the tree's file calls leave the system's error for LastTreeError() (driver/tree_io.h).
#pragma once

namespace mx::driver {

void NoteTreeError(int error);

}  // namespace mx::driver
