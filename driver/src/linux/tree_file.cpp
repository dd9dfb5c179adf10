// SPDX-License-Identifier: MIT
// A card tree's files on Linux: every path resolved inside the tree (Sysroot::Open), every file
// opened without blocking and checked for its kind with fstat.
#include "driver/sysfs_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "mx/posix/retry.h"
#include "tree_kinds.h"

namespace mx::driver {

// Opens, checks, lists and reads the files of a tree, and turns failures into a Refusal with text
// and path, plus the errno where a system call failed. Opens go through OpenUnchecked; the
// OpenTreeFile overloads then compare the file's kind with the one asked for and close the
// descriptor on a mismatch. ReadTextFile puts that check off until a first read gives nothing.
// Errors are copied out of errno at once, because building the message may change it.
std::string SystemReason() { return SystemReason(errno); }

std::string SystemReason(int error) {
  // The return copies the text into a std::string before this buffer goes out of scope.
  char buffer[256];
  // The GNU strerror_r returns the text, which need not be in the buffer.
  return ::strerror_r(error, buffer, sizeof buffer);
}

// The words are made to stand in the middle of a refusal, after the path and before the kind that
// was expected.
const char* FileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  // This can be met although links are resolved on the way: O_PATH with O_NOFOLLOW opens the link
  // itself instead of failing.
  if (S_ISLNK(mode)) return "a symbolic link";
  return "of an unknown kind";
}

namespace {

bool IsKind(mode_t mode, TreeFileKind kind) {
  switch (kind) {
    case TreeFileKind::Attribute: return S_ISREG(mode);
    // A FIFO passes for an interrupt device too, so one can take the device's place in a virtual
    // tree.
    case TreeFileKind::InterruptDevice: return S_ISCHR(mode) || S_ISFIFO(mode);
    case TreeFileKind::Directory: return S_ISDIR(mode);
    case TreeFileKind::Any: return true;
  }
  return false;
}

posix::UniqueFd OpenUnchecked(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                              Refusal& why) {
  // Without O_NONBLOCK, opening a FIFO to read would wait for a writer. O_PATH is left alone
  // because it does not wait, and openat2 refuses the two together with EINVAL.
  if ((flags & O_PATH) == 0) flags |= O_NONBLOCK;
  posix::UniqueFd fd(posix::RetryOnInterrupt([&] { return sysroot.Open(path, flags); }));
  if (!fd.valid()) {
    const int error = errno;
    // In a confined tree files are opened with O_NOFOLLOW, so a link as the last part of the path
    // gives ELOOP. Directories are opened without it, and for them the plain system reason is
    // given.
    if (error == ELOOP && sysroot.confined() && kind != TreeFileKind::Directory) {
      why = {path + ": a symbolic link, " + std::string(ExpectedKindText(kind)) + "; refused", path};
      return fd;
    }
    why = {"Cannot open " + path + ": " +
               (error == ENOSYS && sysroot.confined()
                    ? std::string("the kernel has no openat2, which keeps MUXAPHON_SYSROOT's links inside the tree "
                                  "(Linux 5.6 or later is needed for a virtual tree)")
                    : SystemReason(error)),
           path, error};
  }
  return fd;
}

// False, with WHY, when FD is not of KIND; INFO holds what fstat saw.
bool CheckKind(int fd, const std::string& path, TreeFileKind kind, struct stat& info, Refusal& why) {
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    why = {"Cannot look at " + path + ": " + SystemReason(error), path, error};
    return false;
  }
  if (!IsKind(info.st_mode, kind)) {
    why = {path + ": " + FileKindName(info.st_mode) + ", " + ExpectedKindText(kind) + "; refused", path};
    return false;
  }
  return true;
}

// PATH opened with FLAGS (O_NONBLOCK and O_CLOEXEC added; O_PATH as given) and checked to be of
// KIND, what the check's fstat saw left in INFO.
posix::UniqueFd OpenWithFlags(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                              Refusal& why, struct stat& info) {
  posix::UniqueFd fd = OpenUnchecked(sysroot, path, flags, kind, why);
  if (fd.valid() && !CheckKind(fd.get(), path, kind, info, why)) fd.Reset();
  return fd;
}

posix::UniqueFd OpenWithFlags(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                              Refusal& why) {
  // O_DIRECTORY makes the open itself fail (ENOTDIR) on anything but a directory.
  if (kind == TreeFileKind::Directory && (flags & O_DIRECTORY) != 0) {
    return OpenUnchecked(sysroot, path, flags, kind, why);
  }
  struct stat info {};
  return OpenWithFlags(sysroot, path, flags, kind, why, info);
}

}  // namespace

bool LookAtTreeFile(const Sysroot& sysroot, const std::string& path, TreeFileKind kind, struct stat& info,
                    Refusal& why) {
  return OpenWithFlags(sysroot, path, O_PATH, kind, why, info).valid();
}

posix::UniqueDir OpenTreeDirectory(const Sysroot& sysroot, const std::string& path, Refusal& why) {
  posix::UniqueFd fd = OpenWithFlags(sysroot, path, O_RDONLY | O_DIRECTORY, TreeFileKind::Directory, why);
  if (!fd.valid()) return nullptr;
  posix::UniqueDir dir(::fdopendir(fd.get()));
  if (!dir) {
    const int error = errno;
    why = {"Cannot list " + path + ": " + SystemReason(error), path, error};
    return nullptr;
  }
  fd.Release();  // the stream owns it now
  return dir;
}

namespace {

int FlagsFor(TreeAccess access, TreeFileKind kind) {
  int flags = 0;
  switch (access) {
    case TreeAccess::Read: flags = O_RDONLY; break;
    case TreeAccess::Write: flags = O_WRONLY; break;
    case TreeAccess::ReadWrite: flags = O_RDWR; break;
    case TreeAccess::Look: flags = O_PATH; break;
  }
  // O_DIRECTORY is also what lets OpenTreeFile leave out the fstat for a directory.
  return kind == TreeFileKind::Directory ? flags | O_DIRECTORY : flags;
}

}  // namespace

TreeHandle OpenTreeFile(const Sysroot& sysroot, const std::string& path, TreeAccess access, TreeFileKind kind,
                        Refusal& why, TreeFileInfo* info) {
  struct stat seen {};
  posix::UniqueFd fd = info != nullptr ? OpenWithFlags(sysroot, path, FlagsFor(access, kind), kind, why, seen)
                                       : OpenWithFlags(sysroot, path, FlagsFor(access, kind), kind, why);
  if (fd.valid() && info != nullptr) {
    info->size = static_cast<std::uint64_t>(seen.st_size);
    info->characterDevice = S_ISCHR(seen.st_mode);
  }
  return fd;
}

std::optional<std::uint64_t> TreeFileSize(const TreeHandle& file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// Gives the bytes read, 0 at the end, or the negated errno: EIO, which is 5, comes back as -5. The
// count may be less than size, and pread leaves the descriptor's own position alone.
std::int64_t ReadTreeAt(const TreeHandle& file, std::uint64_t offset, void* buffer, std::size_t size) {
  const ssize_t done =
      posix::RetryOnInterrupt([&] { return ::pread(file.get(), buffer, size, static_cast<off_t>(offset)); });
  return done < 0 ? -std::int64_t{errno} : done;
}

// Reports as ReadTreeAt does. Fewer bytes than size may be written, so the caller must compare the
// count.
std::int64_t WriteTreeAt(const TreeHandle& file, std::uint64_t offset, const void* buffer, std::size_t size) {
  const ssize_t done =
      posix::RetryOnInterrupt([&] { return ::pwrite(file.get(), buffer, size, static_cast<off_t>(offset)); });
  return done < 0 ? -std::int64_t{errno} : done;
}

std::optional<std::vector<std::string>> ListTreeDirectory(const Sysroot& sysroot, const std::string& path,
                                                          Refusal& why) {
  posix::UniqueDir dir = OpenTreeDirectory(sysroot, path, why);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // is cleared first.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) {
    const int error = errno;
    why = {"Cannot list " + path + ": " + SystemReason(error), path, error};
    // The names gathered so far are dropped: a partial list is never returned as a whole one.
    return std::nullopt;
  }
  return names;
}

std::optional<std::string> ReadTextFile(const Sysroot& sysroot, const std::string& path, Refusal& why,
                                        std::size_t limit) {
  // Opened without the kind check, which saves an fstat on each file that has text.
  posix::UniqueFd fd = OpenUnchecked(sysroot, path, O_RDONLY, TreeFileKind::Attribute, why);
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t got = posix::RetryOnInterrupt([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    // Kept before CheckKind, whose fstat may change errno. It means something only when got is
    // negative.
    const int error = errno;
    // A FIFO without a writer reads as empty and a directory fails with EISDIR; both are refused
    // by kind. An empty regular file passes and gives an empty string.
    if (got <= 0 && text.empty()) {
      // Nothing to read: say so of a file of the wrong kind (a FIFO, a directory) by its kind.
      struct stat info {};
      if (!CheckKind(fd.get(), path, TreeFileKind::Attribute, info, why)) return std::nullopt;
    }
    if (got < 0) {
      why = {"Cannot read " + path + ": " + SystemReason(error), path, error};
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // Exactly limit bytes are allowed. With 4096, eight full reads pass and one byte more is
    // refused rather than cut off.
    if (text.size() > limit) {
      why = {"Cannot read " + path + ": longer than " + std::to_string(limit) + " bytes", path};
      return std::nullopt;
    }
    // A sysfs attribute or a regular file gives all it holds at once: a short read has met the
    // end, and asking again would cost a system call for nothing.
    if (static_cast<std::size_t>(got) < sizeof buffer) break;
  }
  return text;
}

}  // namespace mx::driver
