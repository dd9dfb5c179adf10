// SPDX-License-Identifier: MIT
#include "driver/sysroot.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace mx::driver {
namespace {

// The roots this process has opened, one descriptor each, so that every channel need not open
// its own. A root is taken again only while its path still leads to the directory held: one
// replaced in place (removed and made anew, or another moved there) is opened afresh. The held
// descriptor keeps the old directory's inode in use, so a new one cannot have its number.
class ProcessRoots {
 public:
  std::shared_ptr<const posix::UniqueFd> Get(const std::string& path) {
    std::lock_guard lock(m_mutex);
    struct stat info {};
    auto it = m_roots.find(path);
    if (it != m_roots.end() && ::stat(path.c_str(), &info) == 0 && info.st_dev == it->second.device &&
        info.st_ino == it->second.inode) {
      return it->second.fd;
    }
    // The root itself is the user's choice, links and all; only what lies below it is confined.
    auto fd = std::make_shared<const posix::UniqueFd>(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int error = errno;
    if (it != m_roots.end()) m_roots.erase(it);
    if (fd->valid() && ::fstat(fd->get(), &info) == 0) {
      if (m_roots.size() >= kHeldRoots) m_roots.erase(m_roots.begin());  // a process has one root, tests a few
      m_roots.emplace(path, Held{fd, info.st_dev, info.st_ino});
    }
    if (!fd->valid()) errno = error;  // why the root cannot be opened, for its caller to say
    return fd;
  }

 private:
  struct Held {
    std::shared_ptr<const posix::UniqueFd> fd;
    dev_t device;
    ino_t inode;
  };
  static constexpr std::size_t kHeldRoots = 4;
  std::mutex m_mutex;
  std::map<std::string, Held> m_roots;
};

ProcessRoots& Roots() {
  static ProcessRoots* roots = new ProcessRoots;  // never destroyed: channels may outlive statics
  return *roots;
}

}  // namespace

// Each Sysroot (a channel's, and the copies its registrations keep) checks the root once, when it
// first opens something.
struct Sysroot::Root {
  std::mutex mutex;
  std::shared_ptr<const posix::UniqueFd> fd;
  int error = 0;  // why fd is not valid: a missing root, or one too long a path to open
};

Sysroot::Sysroot(std::string_view root) : m_prefix(root) {
  while (!m_prefix.empty() && m_prefix.back() == '/') m_prefix.pop_back();
  if (confined()) m_root = std::make_shared<Root>();
}

const posix::UniqueFd& Sysroot::RootDescriptor() const {
  std::lock_guard lock(m_root->mutex);
  if (!m_root->fd) {
    m_root->fd = Roots().Get(m_prefix);
    m_root->error = m_root->fd->valid() ? 0 : errno;
  }
  return *m_root->fd;
}

int Sysroot::Open(std::string_view path, int flags) const {
  if (!confined()) return ::open(std::string(path).c_str(), flags | O_CLOEXEC);
  if (path.substr(0, m_prefix.size()) != m_prefix || (path.size() > m_prefix.size() && path[m_prefix.size()] != '/')) {
    errno = EXDEV;
    return -1;
  }
  if (!RootDescriptor().valid()) {
    errno = m_root->error != 0 ? m_root->error : ENOENT;
    return -1;
  }
  std::string_view within = path.substr(m_prefix.size());
  while (!within.empty() && within.front() == '/') within.remove_prefix(1);
  while (!within.empty() && within.back() == '/') within.remove_suffix(1);
  const std::string inside = within.empty() ? std::string(".") : std::string(within);

  // A directory is resolved whole: device entries are links, as on sysfs. A file is never
  // reached through a link of its own (sysfs attributes and device nodes are no links).
  if ((flags & O_DIRECTORY) != 0) return OpenInRoot(inside, flags);
  return OpenInRoot(inside, flags | O_NOFOLLOW);
}

// Each try is one path walk; a rename storm that outlasts these is reported as EAGAIN.
constexpr int kOpenInRootAttempts = 256;

int Sysroot::OpenInRoot(const std::string& inside, int flags) const {
  open_how how{};
  how.flags = static_cast<__u64>(static_cast<unsigned>(flags | O_CLOEXEC));
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  // glibc 2.36 has no wrapper for openat2. It fails with EAGAIN when a rename anywhere on the
  // system raced a ".." on the way, which says nothing about the tree: the call is tried again.
  int fd = -1;
  for (int attempt = 0; attempt < kOpenInRootAttempts; ++attempt) {
    fd = static_cast<int>(::syscall(SYS_openat2, RootDescriptor().get(), inside.c_str(), &how, sizeof how));
    if (fd >= 0 || errno != EAGAIN) break;
  }
  return fd;
}

}  // namespace mx::driver
