// SPDX-License-Identifier: MIT
// The card's lock on Linux: an open-file-description write lock on byte 0 of resource0. Only
// the card's users may open that file, so nobody else can keep the card from them with a lock
// of their own (config is readable by all, for lspci); the lock belongs to the descriptor, so
// closing it (or the holder dying) frees the card at once; and Wine's LockFileEx takes a lock
// that conflicts with it, so a Windows build under Wine never holds the card too.
#include <fcntl.h>

#include <cerrno>

#include "driver/tree_io.h"
#include "mx/posix/retry.h"

namespace mx::driver {

namespace {

struct flock CardByte() {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return range;
}

bool Refused(const std::string& path, int error, Refusal& why) {
  const bool held = error == EAGAIN || error == EACCES;
  why = {"Cannot lock " + path + ": " +
             (held ? std::string("the card is in use by another program") : SystemReason(error)),
         path, error};
  return false;
}

}  // namespace

bool LockCardFile(const TreeHandle& lockFile, const std::string& path, Refusal& why) {
  struct flock range = CardByte();
  if (posix::RetryOnInterrupt([&] { return ::fcntl(lockFile.get(), F_OFD_SETLK, &range); }) == 0) return true;
  return Refused(path, errno, why);
}

bool TestCardFileLock(const TreeHandle& lockFile, const std::string& path, Refusal& why) {
  struct flock range = CardByte();
  if (posix::RetryOnInterrupt([&] { return ::fcntl(lockFile.get(), F_OFD_GETLK, &range); }) != 0) {
    return Refused(path, errno, why);
  }
  return range.l_type == F_UNLCK || Refused(path, EAGAIN, why);
}

}  // namespace mx::driver
