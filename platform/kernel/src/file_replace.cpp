#include "file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace mx::kernel {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  void Reset(int fd) {
    Close();
    m_fd = fd;
  }
  bool Close() {
    if (m_fd < 0) return true;
    const int result = close(m_fd);
    m_fd = -1;
    return result == 0;
  }

 private:
  int m_fd;
};

int OpenNoInterrupt(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool ReadAll(int fd, std::string& bytes) {
  char chunk[65536];
  for (;;) {
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return true;
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// O_NONBLOCK so that a fifo under the file's name cannot hang the open.
FileContent ReadOpenFile(const char* path, struct stat& status) {
  FileContent content;
  FileDescriptor fd(OpenNoInterrupt(path, O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) {
    content.status = errno == ENOENT ? FileReadStatus::kMissing : FileReadStatus::kFailed;
    return content;
  }
  if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || !ReadAll(fd.get(), content.bytes)) {
    content.bytes.clear();
    return content;
  }
  content.status = FileReadStatus::kRead;
  return content;
}

// A symbolic link is written through, so that a linked settings file stays linked.
std::string ResolveLink(const std::string& path) {
  struct stat status{};
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool LockExclusive(const std::string& lockPath, FileDescriptor& lock) {
  lock.Reset(OpenNoInterrupt(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0666));
  if (!lock.valid() && errno == EACCES) lock.Reset(OpenNoInterrupt(lockPath.c_str(), O_RDONLY | O_NOFOLLOW));
  if (!lock.valid()) return false;
  int result;
  do {
    result = flock(lock.get(), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Windows refuses to write a file with the read-only attribute, administrators included; a
// file without any write permission bit stands for that here, even for root.
bool MayWrite(const std::string& path, const struct stat& status) {
  return (status.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
}

bool WriteReplacement(const std::string& target, const std::string& bytes, const struct stat* old) {
  const std::string temporary = target + ".tmp";
  unlink(temporary.c_str());  // left over from a writer that was killed; we hold the lock
  FileDescriptor fd(OpenNoInterrupt(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  if (!fd.valid()) return false;
  bool written = true;
  if (old != nullptr) {
    if (fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
      // Only root may give the file away; an ordinary user's file keeps its owner anyway.
    }
    written = fchmod(fd.get(), old->st_mode & 07777) == 0;
  }
  written = written && WriteAll(fd.get(), bytes) && fsync(fd.get()) == 0;
  written = fd.Close() && written;
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  FileDescriptor directory(OpenNoInterrupt(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY));
  if (directory.valid()) fsync(directory.get());  // the rename itself survives a power cut
  return true;
}

}  // namespace

FileContent ReadWholeFile(const std::string& path) {
  struct stat status{};
  return ReadOpenFile(path.c_str(), status);
}

bool EditFileLocked(const std::string& path, const FileEdit& edit) {
  const std::string target = ResolveLink(path);
  FileDescriptor lock;
  if (!LockExclusive(target + ".lock", lock)) return false;

  struct stat status{};
  FileContent content = ReadOpenFile(target.c_str(), status);
  if (content.status == FileReadStatus::kFailed) return false;
  const bool exists = content.status == FileReadStatus::kRead;
  if (exists && !MayWrite(target, status)) return false;

  std::string replacement;
  std::optional<std::string> current;
  if (exists) current = std::move(content.bytes);
  switch (edit(current, replacement)) {
    case EditResult::kFail:
      return false;
    case EditResult::kKeep:
      return true;
    case EditResult::kReplace:
      break;
  }
  if (exists && replacement == *current) return true;
  return WriteReplacement(target, replacement, exists ? &status : nullptr);
}

}  // namespace mx::kernel
