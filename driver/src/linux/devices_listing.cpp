// SPDX-License-Identifier: MIT
// The devices directory on Linux: listed with getdents64, stamped with fstat.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "devices_listing.h"
#include "driver/tree_io.h"
#include "mx/posix/retry.h"

namespace mx::driver {

// Read with getdents64 itself: a directory stream would look at the descriptor three more times.
bool ListDevicesDirectory(const TreeHandle& dir, const std::string& path, DevicesListing& listing, Refusal& why) {
  // Aligned for dirent64 because the records are read in place through a cast pointer.
  alignas(dirent64) char buffer[16384];
  for (;;) {
    const ssize_t got = posix::RetryOnInterrupt([&] { return ::getdents64(dir.get(), buffer, sizeof buffer); });
    if (got < 0) {
      const int error = errno;
      why = {"Cannot list " + path + ": " + SystemReason(error), path, error};
      // Entries added from earlier buffers stay in the listing, so a caller must not use it after
      // a failure.
      return false;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      // This view points into the buffer, which the next getdents64 call overwrites.
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") listing.Add(name, entry->d_ino);
      // Records vary in length with their names, so the step is the record's own length, not the
      // size of the struct.
      at += entry->d_reclen;
    }
  }
  return true;
}

bool StampDevicesDirectory(const TreeHandle& dir, const std::string& path, LastPciScan::DirectoryStamp& stamp,
                           Refusal& why) {
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0) {
    const int error = errno;
    why = {"Cannot look at " + path + ": " + SystemReason(error), path, error};
    return false;
  }
  // Device and inode tell one directory from another; the times tell it from its earlier self,
  // since adding or removing an entry updates both. The change time is kept too because a program
  // can set the modification time back, but not that one.
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.changedSeconds = info.st_ctim.tv_sec;
  stamp.changedNanoseconds = info.st_ctim.tv_nsec;
  stamp.modifiedSeconds = info.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return true;
}

}  // namespace mx::driver
