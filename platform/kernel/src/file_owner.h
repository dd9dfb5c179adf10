// SPDX-License-Identifier: MIT
// Root creating a file or directory in another user's directory (sudo with the user's
// XDG_CONFIG_HOME) hands it to that directory's owner, so that the user's own runs can still
// read and write it afterwards.
#pragma once

namespace mx::kernel {

// Gives the file or directory open as `created`, just made in the directory open as
// `directory`, that directory's uid and gid when the process runs as root; else does nothing.
void GiveToOwnerOfDirectory(int created, int directory);

}  // namespace mx::kernel
