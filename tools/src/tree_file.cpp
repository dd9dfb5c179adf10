/*
 * Opens and reads files of a card tree only when they are of the kind the caller expects.
 * CheckTreeFile looks at the path; OpenTreeFile calls it, opens without blocking and looks again
 * at the descriptor; ReadTreeText reads through such a descriptor to the end. Links in a path are
 * followed, so the kind that counts is that of the file a link leads to.
 */
#include "tree_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "driver/sysfs_file.h"
#include "mx/posix/retry.h"

namespace mx::vcard {
namespace {

bool IsKind(mode_t mode, TreeFileKind kind) {
  if (kind == TreeFileKind::Attribute) return S_ISREG(mode);
  return S_ISCHR(mode) || S_ISFIFO(mode);
}

std::string Expected(TreeFileKind kind) {
  return kind == TreeFileKind::Attribute ? "a regular file, as a sysfs attribute is"
                                         : "a character device (or a virtual card's FIFO), as an interrupt device is";
}

std::string WrongKind(const std::string& path, mode_t mode, TreeFileKind kind) {
  return path + " is " + FileTypeName(mode) + ", not " + Expected(kind) + "; refusing to open it";
}

}  // namespace

std::string FileTypeName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a file of unknown type";
}

bool CheckTreeFile(const std::string& path, TreeFileKind kind, std::string& why) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    why = "Cannot open " + path + ": " + driver::SystemReason();
    return false;
  }
  if (!IsKind(info.st_mode, kind)) {
    why = WrongKind(path, info.st_mode, kind);
    return false;
  }
  return true;
}

posix::UniqueFd OpenTreeFile(const std::string& path, int flags, TreeFileKind kind, std::string& why, int* error) {
  if (error != nullptr) *error = 0;
  if (!CheckTreeFile(path, kind, why)) {
    // CheckTreeFile hands back no error number, so the start of its message tells a failed stat
    // from a file of the wrong kind, which leaves error at 0.
    if (error != nullptr && why.rfind("Cannot open", 0) == 0) *error = errno;
    return {};
  }
  // The file may have been swapped since the look: the open cannot block all the same, and
  // the descriptor is checked again.
  posix::UniqueFd fd(posix::RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC); }));
  // Because of O_NONBLOCK, a FIFO opened only for writing with no reader fails here with ENXIO
  // instead of waiting.
  if (!fd.valid()) {
    if (error != nullptr) *error = errno;
    why = "Cannot open " + path + ": " + driver::SystemReason();
    return {};
  }
  struct stat info {};
  // Asks the open file itself, which a later change of the path cannot alter.
  if (::fstat(fd.get(), &info) != 0 || !IsKind(info.st_mode, kind)) {
    why = WrongKind(path, info.st_mode, kind);
    return {};
  }
  return fd;
}

std::optional<std::string> ReadTreeText(const std::string& path, std::string& why, std::size_t limit) {
  posix::UniqueFd fd = OpenTreeFile(path, O_RDONLY, TreeFileKind::Attribute, why);
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[512];
  for (;;) {
    ssize_t got = posix::RetryOnInterrupt([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (got < 0) {
      why = "Cannot read " + path + ": " + driver::SystemReason();
      return std::nullopt;
    }
    // Only a read of 0 bytes ends the text; a short read just leads to another one.
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // With the default limit 4096 bytes pass and 4097 are refused; a text that is too long is
    // never returned in part.
    if (text.size() > limit) {
      why = "Cannot read " + path + ": longer than " + std::to_string(limit) + " bytes";
      return std::nullopt;
    }
  }
  return text;
}

}  // namespace mx::vcard
