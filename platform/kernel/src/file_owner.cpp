// SPDX-License-Identifier: MIT
#include "file_owner.h"

#include <sys/stat.h>
#include <unistd.h>

namespace mx::kernel {

void GiveToOwnerOfDirectory(int created, int directory) {
  if (geteuid() != 0) return;
  struct stat parent {};
  if (fstat(directory, &parent) != 0) return;
  if (fchown(created, parent.st_uid, parent.st_gid) != 0) {
    // Root's own file still serves root; the write itself is good.
  }
}

}  // namespace mx::kernel
