// SPDX-License-Identifier: MIT
#include "file_replace.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "file_owner.h"
#include "mx/posix/retry.h"
#include "mx/posix/unique_fd.h"

namespace mx::kernel {
namespace {

using mx::posix::RetryOnInterrupt;
using mx::posix::UniqueFd;

// A writer that holds the lock for longer (stopped, or stuck on a dead disk) makes the write
// fail instead of freezing its caller; a rewrite itself takes milliseconds. The lock is free only
// for moments between busy writers' rewrites, so a waiter looks often enough to find one.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr auto kLockPoll = std::chrono::milliseconds(1);
constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of links

UniqueFd OpenAt(int directory, const char* name, int flags, mode_t mode = 0) {
  return UniqueFd(RetryOnInterrupt([&] { return openat(directory, name, flags | O_CLOEXEC, mode); }));
}

// Reads to the end, or until more than sizeLimit bytes have come (a file that grows, or one of
// /proc whose size says nothing). The bytes are read into place: one block of the size fstat
// gave and a byte more to see the end, then, only for a file that grew, blocks of 64 KiB.
bool ReadAll(int fd, std::size_t expected, std::size_t sizeLimit, std::string& bytes) {
  constexpr std::size_t kBlock = 65536;
  std::size_t done = 0;
  bytes.resize(std::min(expected, sizeLimit) + 1);
  for (;;) {
    if (done == bytes.size()) bytes.resize(std::min(done + kBlock, sizeLimit + 1));
    const ssize_t count = RetryOnInterrupt([&] { return read(fd, bytes.data() + done, bytes.size() - done); });
    if (count < 0) return false;
    done += static_cast<std::size_t>(count);
    if (count == 0 || done > sizeLimit) break;
  }
  bytes.resize(done);
  return true;
}

// A write past the file size limit raises SIGXFSZ, which ends the process by default. A profile
// write on a full disk fails and returns FALSE on Windows, so the signal is held back while the
// file is written and the one our own write raised is taken off the thread again.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld() {
    sigemptyset(&m_signal);
    sigaddset(&m_signal, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &m_signal, &m_previous);
    sigset_t pending;
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGXFSZ) == 1;
  }
  ~FileSizeSignalHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (!m_wasPending && sigismember(&pending, SIGXFSZ) == 1) {
      const timespec now{0, 0};
      RetryOnInterrupt([&] { return sigtimedwait(&m_signal, nullptr, &now); });
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  sigset_t m_signal{};
  sigset_t m_previous{};
  bool m_wasPending = false;
};

bool WriteAll(int fd, const std::string& bytes) {
  const FileSizeSignalHeld held;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = RetryOnInterrupt([&] { return write(fd, bytes.data() + done, bytes.size() - done); });
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// O_NONBLOCK so that a fifo under the file's name cannot hang the open.
FileContent ReadOpenFile(int directory, const char* name, std::size_t sizeLimit, struct stat& status) {
  FileContent content;
  UniqueFd fd = OpenAt(directory, name, O_RDONLY | O_NONBLOCK);
  if (!fd.valid()) {
    content.error = errno;
    content.status = errno == ENOENT ? FileReadStatus::kMissing : FileReadStatus::kFailed;
    return content;
  }
  if (fstat(fd.get(), &status) != 0) {
    content.error = errno;
    return content;
  }
  if (!S_ISREG(status.st_mode)) {
    content.status = FileReadStatus::kNotRegular;
    content.error = S_ISDIR(status.st_mode) ? EISDIR : 0;
    return content;
  }
  const std::size_t expected = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
  if (expected > sizeLimit) {
    content.status = FileReadStatus::kTooLarge;
    return content;
  }
  if (!ReadAll(fd.get(), expected, sizeLimit, content.bytes)) {
    content.error = errno;
    content.bytes = std::string();
    return content;
  }
  if (content.bytes.size() > sizeLimit) {
    content.status = FileReadStatus::kTooLarge;
    content.bytes = std::string();
    return content;
  }
  content.status = FileReadStatus::kRead;
  return content;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The file a chain of symbolic links ends in, whether it exists or not, so that a write goes
// through a link (a dangling one too) and the link stays in place. Null for a loop.
std::optional<std::string> LinkTarget(std::string path) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    path = target[0] == '/' ? target : DirectoryOf(path) + "/" + target;
  }
  return std::nullopt;
}

// Writers take turns on the directory that holds the file: it outlives every rename, and no
// lock file of its own is left beside the settings.
bool LockDirectory(int directory) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (RetryOnInterrupt([&] { return flock(directory, LOCK_EX | LOCK_NB); }) == 0) return true;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
}

// Windows refuses to write a file with the read-only attribute, administrators included; a
// file without any write permission bit stands for that here, even for root.
bool MayWrite(int directory, const std::string& name, const struct stat& status) {
  return (status.st_mode & 0222) != 0 && faccessat(directory, name.c_str(), W_OK, 0) == 0;
}

bool WriteReplacement(int directory, const std::string& name, const std::string& bytes, const struct stat* old) {
  const std::string temporary = name + ".tmp";
  unlinkat(directory, temporary.c_str(), 0);  // left over from a writer that was killed; we hold the lock
  UniqueFd fd = OpenAt(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (!fd.valid()) return false;
  bool written = true;
  if (old != nullptr) {
    if (fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
      // Only root may give the file away; an ordinary user's file keeps its owner anyway.
    }
    written = fchmod(fd.get(), old->st_mode & 07777) == 0;
  } else {
    GiveToOwnerOfDirectory(fd.get(), directory);
  }
  written = written && WriteAll(fd.get(), bytes) && fsync(fd.get()) == 0;
  written = fd.Close() && written;
  if (!written || renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
    unlinkat(directory, temporary.c_str(), 0);
    return false;
  }
  fsync(directory);  // the rename itself survives a power cut
  return true;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

FileContent ReadWholeFile(const std::string& path, std::size_t sizeLimit) {
  struct stat status {};
  return ReadOpenFile(AT_FDCWD, path.c_str(), sizeLimit, status);
}

bool EditFileLocked(const std::string& path, std::size_t sizeLimit, const FileEdit& edit) {
  const std::optional<std::string> target = LinkTarget(path);
  if (!target) return false;
  const std::string name = NameOf(*target);
  UniqueFd directory = OpenAt(AT_FDCWD, DirectoryOf(*target).c_str(), O_RDONLY | O_DIRECTORY);
  if (!directory.valid() || !LockDirectory(directory.get())) return false;

  struct stat status {};
  FileContent content = ReadOpenFile(directory.get(), name.c_str(), sizeLimit, status);
  if (content.status != FileReadStatus::kRead && content.status != FileReadStatus::kMissing) return false;
  const bool exists = content.status == FileReadStatus::kRead;
  if (exists && !MayWrite(directory.get(), name, status)) return false;

  std::string replacement;
  std::optional<std::string> current;
  if (exists) current = std::move(content.bytes);
  switch (edit(current, replacement)) {
    case EditResult::kFail: return false;
    case EditResult::kKeep: return true;
    case EditResult::kReplace: break;
  }
  if (exists && replacement == *current) return true;
  return WriteReplacement(directory.get(), name, replacement, exists ? &status : nullptr);
}

}  // namespace mx::kernel
