// SPDX-License-Identifier: MIT
// The card's lock on Windows: LockFileEx on byte 0 of resource0, exclusive and failing at once. It
// belongs to the handle, so closing it (or the holder ending) frees the card; under Wine it is
// a POSIX record lock on the same file, which conflicts with the open-file-description lock a
// Linux muxaphon takes, so the two builds never hold one card at once.
#include <windows.h>

#include "driver/tree_io.h"

namespace mx::driver {

bool LockCardFile(const TreeHandle& lockFile, const std::string& path, Refusal& why) {
  OVERLAPPED range{};  // from offset 0
  if (::LockFileEx(lockFile.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) return true;
  const DWORD error = ::GetLastError();
  const bool held = error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION;
  why = {"Cannot lock " + path + ": " +
             (held ? std::string("the card is in use by another program") : SystemReason(static_cast<int>(error))),
         path, static_cast<int>(error)};
  return false;
}

// Windows has no test for a lock: it is taken and given back at once.
bool TestCardFileLock(const TreeHandle& lockFile, const std::string& path, Refusal& why) {
  if (!LockCardFile(lockFile, path, why)) return false;
  OVERLAPPED range{};
  ::UnlockFileEx(lockFile.get(), 0, 1, 0, &range);
  return true;
}

}  // namespace mx::driver
