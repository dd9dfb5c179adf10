// SPDX-License-Identifier: MIT
#include "driver/sysfs_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mx/posix/digits.h"
#include "mx/posix/retry.h"

namespace mx::driver {

// Opens and reads files of a device tree and puts each failure into words for the user. Opens pass
// through OpenUnchecked, which goes through Sysroot::Open, and CheckKind then refuses a file of
// the wrong kind. ReadTextFile reads first and asks for the kind only when nothing came, and the
// number readers trim and parse its text. errno is shared along the way: it carries the system's
// error beside WHY, so steps that may change it save and restore it.
std::string SystemReason() { return SystemReason(errno); }

std::string SystemReason(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which need not be in the buffer.
  return ::strerror_r(error, buffer, sizeof buffer);
}

// The words are phrased to stand after "path: " in CheckKind's message, before what was expected.
const char* FileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "of an unknown kind";
}

namespace {

bool IsKind(mode_t mode, TreeFileKind kind) {
  switch (kind) {
    case TreeFileKind::Attribute: return S_ISREG(mode);
    case TreeFileKind::InterruptDevice: return S_ISCHR(mode) || S_ISFIFO(mode);
    case TreeFileKind::Directory: return S_ISDIR(mode);
    case TreeFileKind::Any: return true;
  }
  // Reached only by a value outside the enumeration, which then matches no file.
  return false;
}

const char* Expected(TreeFileKind kind) {
  switch (kind) {
    case TreeFileKind::Attribute: return "not a regular file";
    case TreeFileKind::InterruptDevice: return "not an interrupt device (a character device or a FIFO)";
    case TreeFileKind::Directory: return "not a directory";
    case TreeFileKind::Any: break;
  }
  return "";
}

// Only trailing newlines and spaces go: "0x10 \n" becomes "0x10". A leading space stays and makes
// ParseHex refuse the token.
std::string_view TrimLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> ReadNumberFile(const Sysroot& sysroot, const std::string& path, std::string& why,
                                            bool hex) {
  // A number needs few characters, so a file longer than 64 bytes is refused instead of being read
  // on.
  std::optional<std::string> text = ReadTextFile(sysroot, path, why, 64);
  if (!text) return std::nullopt;
  std::string_view token = TrimLineEnd(*text);
  std::optional<std::uint64_t> value = hex ? ParseHex(token) : ParseDecimal(token);
  if (!value) why = path + ": not a " + (hex ? "hexadecimal" : "decimal") + " number";
  return value;
}

}  // namespace

const Sysroot& RealMachine() {
  // The object is never deleted, so the reference stays good even for code that runs while the
  // process exits.
  static const Sysroot* machine = new Sysroot("/");
  return *machine;
}

namespace {

posix::UniqueFd OpenUnchecked(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                              std::string& why) {
  // Without O_NONBLOCK, opening a FIFO for reading would wait until a writer came, before its kind
  // could be checked. An O_PATH open does not wait, and openat2 rejects the two flags together.
  if ((flags & O_PATH) == 0) flags |= O_NONBLOCK;
  posix::UniqueFd fd(posix::RetryOnInterrupt([&] { return sysroot.Open(path, flags); }));
  if (!fd.valid()) {
    // Building the message below may change errno, so the value is kept first.
    const int error = errno;
    // In a confined tree Sysroot::Open adds O_NOFOLLOW for files, so a file that is itself a link
    // fails with ELOOP. The system's own text would speak of too many links, which would mislead.
    if (error == ELOOP && sysroot.confined() && kind != TreeFileKind::Directory) {
      why = path + ": a symbolic link, " + std::string(Expected(kind)) + "; refused";
      return fd;
    }
    why = "Cannot open " + path + ": " +
          (error == ENOSYS && sysroot.confined()
               ? std::string("the kernel has no openat2, which keeps MUXAPHON_SYSROOT's links inside the tree "
                             "(Linux 5.6 or later is needed for a virtual tree)")
               : SystemReason(error));
    errno = error;  // for the caller's advice
  }
  return fd;
}

// False, with WHY, when FD is not of KIND; INFO holds what fstat saw.
bool CheckKind(int fd, const std::string& path, TreeFileKind kind, struct stat& info, std::string& why) {
  // The open descriptor is examined, not the path, so the answer holds for the very file that will
  // be used even if the path changes meanwhile.
  if (::fstat(fd, &info) != 0) {
    why = "Cannot look at " + path + ": " + SystemReason();
    return false;
  }
  if (!IsKind(info.st_mode, kind)) {
    why = path + ": " + FileKindName(info.st_mode) + ", " + Expected(kind) + "; refused";
    // Zero tells the caller that the kind was refused and no system call failed.
    errno = 0;
    return false;
  }
  return true;
}

}  // namespace

posix::UniqueFd OpenTreeFile(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                             std::string& why) {
  // O_DIRECTORY makes the open itself fail (ENOTDIR) on anything but a directory.
  if (kind == TreeFileKind::Directory && (flags & O_DIRECTORY) != 0) {
    // The kind is then already certain, which saves the fstat.
    return OpenUnchecked(sysroot, path, flags, kind, why);
  }
  struct stat info {};
  return OpenTreeFile(sysroot, path, flags, kind, why, info);
}

posix::UniqueFd OpenTreeFile(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                             std::string& why, struct stat& info) {
  posix::UniqueFd fd = OpenUnchecked(sysroot, path, flags, kind, why);
  // A file of the wrong kind is closed here, so a valid result has the kind asked for. INFO is
  // filled only once the open has succeeded.
  if (fd.valid() && !CheckKind(fd.get(), path, kind, info, why)) fd.Reset();
  return fd;
}

posix::UniqueDir OpenTreeDirectory(const Sysroot& sysroot, const std::string& path, std::string& why) {
  posix::UniqueFd fd = OpenTreeFile(sysroot, path, O_RDONLY | O_DIRECTORY, TreeFileKind::Directory, why);
  if (!fd.valid()) return nullptr;
  posix::UniqueDir dir(::fdopendir(fd.get()));
  // fdopendir takes the descriptor over only when it succeeds; on failure fd still owns it and
  // closes it on return.
  if (!dir) {
    why = "Cannot list " + path + ": " + SystemReason();
    return nullptr;
  }
  fd.Release();  // the stream owns it now
  return dir;
}

std::optional<std::string> ReadTextFile(const std::string& path, std::string& why, std::size_t limit) {
  return ReadTextFile(RealMachine(), path, why, limit);
}

std::optional<std::string> ReadTextFile(const Sysroot& sysroot, const std::string& path, std::string& why,
                                        std::size_t limit) {
  // The kind is left unchecked at first, which spares an fstat for each file that yields text.
  posix::UniqueFd fd = OpenUnchecked(sysroot, path, O_RDONLY, TreeFileKind::Attribute, why);
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t got = posix::RetryOnInterrupt([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (got <= 0 && text.empty()) {
      // Nothing to read: say so of a file of the wrong kind (a FIFO, a directory) by its kind.
      const int error = errno;
      struct stat info {};
      if (!CheckKind(fd.get(), path, TreeFileKind::Attribute, info, why)) return std::nullopt;
      // CheckKind may have changed errno, and the message below must give the read's own error.
      errno = error;
    }
    if (got < 0) {
      why = "Cannot read " + path + ": " + SystemReason();
      return std::nullopt;
    }
    // An empty regular file ends here too and gives an empty string, not a failure. So does a file
    // of exactly 512 bytes, on its second read.
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // The limit is inclusive: with 64, a file of 64 bytes is returned and one of 65 is refused,
    // never cut short.
    if (text.size() > limit) {
      why = "Cannot read " + path + ": longer than " + std::to_string(limit) + " bytes";
      return std::nullopt;
    }
    // A sysfs attribute or a regular file gives all it holds at once: a short read has met the
    // end, and asking again would cost a system call for nothing.
    if (static_cast<std::size_t>(got) < sizeof buffer) break;
  }
  return text;
}

std::optional<std::uint64_t> ParseHex(std::string_view token) {
  // The prefix is required and a digit must follow: "0x1F" gives 31, while "1F" and "0x" are
  // refused.
  if (token.size() < 3 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X')) return std::nullopt;
  return posix::ParseDigits(token.substr(2), 16);
}

std::optional<std::uint64_t> ParseDecimal(std::string_view token) { return posix::ParseDigits(token, 10); }

// Reads below "/", whatever tree the environment names.
std::optional<std::uint64_t> ReadHexFile(const std::string& path, std::string& why) {
  return ReadNumberFile(RealMachine(), path, why, true);
}

std::optional<std::uint64_t> ReadDecimalFile(const std::string& path, std::string& why) {
  return ReadNumberFile(RealMachine(), path, why, false);
}

// A file holding "0x10\n" gives 16. One that cannot be read, is too long or is no number gives
// nothing, with WHY.
std::optional<std::uint64_t> ReadHexFile(const Sysroot& sysroot, const std::string& path, std::string& why) {
  return ReadNumberFile(sysroot, path, why, true);
}

std::optional<std::uint64_t> ReadDecimalFile(const Sysroot& sysroot, const std::string& path, std::string& why) {
  return ReadNumberFile(sysroot, path, why, false);
}

}  // namespace mx::driver
