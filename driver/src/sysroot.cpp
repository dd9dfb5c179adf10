#include "driver/sysroot.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace mx::driver {

Sysroot::Sysroot(std::string_view root) : m_prefix(root) {
  while (!m_prefix.empty() && m_prefix.back() == '/') m_prefix.pop_back();
  // The root itself is the user's choice, links and all; only what lies below it is confined.
  if (confined()) {
    m_rootPath = std::make_shared<const posix::UniqueFd>(::open(m_prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
}

Sysroot Sysroot::FromEnvironment() {
  const char* root = std::getenv(kSysrootVariable);
  return Sysroot(root != nullptr && *root != '\0' ? root : "/");
}

std::string Sysroot::DeviceDir(std::string_view deviceName) const {
  return PciDevicesDir() + "/" + std::string(deviceName);
}

std::string Sysroot::DevNode(std::string_view name) const { return m_prefix + "/dev/" + std::string(name); }

int Sysroot::Open(std::string_view path, int flags) const {
  const std::string text(path);
  if (!confined()) return ::open(text.c_str(), flags | O_CLOEXEC);
  if (path.substr(0, m_prefix.size()) != m_prefix || (path.size() > m_prefix.size() && path[m_prefix.size()] != '/')) {
    errno = EXDEV;
    return -1;
  }
  if (!m_rootPath->valid()) {
    errno = ENOENT;
    return -1;
  }
  std::string inside = text.substr(m_prefix.size());
  while (!inside.empty() && inside.front() == '/') inside.erase(0, 1);
  while (!inside.empty() && inside.back() == '/') inside.pop_back();
  if (inside.empty()) inside = ".";

  // A directory is resolved whole: device entries are links, as on sysfs. A file is never
  // reached through a link of its own (sysfs attributes and device nodes are no links).
  if ((flags & O_DIRECTORY) != 0) return OpenInRoot(inside, flags);
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer follows descriptors from open(2) only, and without that it misses the
  // ordering a FIFO gives: the file's directory resolved in the root, the file opened by open
  // through that directory's descriptor.
  const std::size_t slash = inside.rfind('/');
  const std::string name = slash == std::string::npos ? inside : inside.substr(slash + 1);
  if (name == "." || name == "..") return OpenInRoot(inside, flags | O_NOFOLLOW);
  const posix::UniqueFd dir(OpenInRoot(slash == std::string::npos ? "." : inside.substr(0, slash), O_PATH | O_DIRECTORY));
  if (!dir.valid()) return -1;
  const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + name;
  return ::open(viaDescriptor.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
#else
  return OpenInRoot(inside, flags | O_NOFOLLOW);
#endif
}

int Sysroot::OpenInRoot(const std::string& inside, int flags) const {
  open_how how{};
  how.flags = static_cast<__u64>(static_cast<unsigned>(flags | O_CLOEXEC));
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  // glibc 2.36 has no wrapper for openat2.
  return static_cast<int>(::syscall(SYS_openat2, m_rootPath->get(), inside.c_str(), &how, sizeof how));
}

}  // namespace mx::driver
