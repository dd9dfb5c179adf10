// SPDX-License-Identifier: MIT
#include "tree_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "driver/accounts.h"
#include "driver/tree_io.h"
#include "mx/posix/retry.h"

namespace mx::vcard {
namespace {

// Makes directories, files, FIFOs, device nodes and links below one directory, working from open
// descriptors instead of whole paths. Open checks the root and keeps its descriptor; each making
// method has OpenParent walk from there to the directory that holds the last component, the leaf,
// and creates the leaf relative to that descriptor. Renaming a directory during the walk therefore
// does not redirect the steps already taken. Failures come back as false or an invalid descriptor
// with the reason in why, and whatever was made before the failure stays.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Empty parts are dropped: "/a//b/" gives a and b, and "/" gives none. The views point into the
// characters of relative, which must outlive them.
std::vector<std::string_view> Components(std::string_view relative) {
  std::vector<std::string_view> parts;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return parts;
}

std::string OwnerName(uid_t uid) { return driver::MachineUserName(uid).value_or("uid " + std::to_string(uid)); }

}  // namespace

std::optional<TreeBuilder> TreeBuilder::Open(const std::string& dir, std::string& why) {
  // O_NOFOLLOW covers only the last component of dir; links in the directories above it are
  // followed.
  posix::UniqueFd root(posix::RetryOnInterrupt([&] { return ::open(dir.c_str(), kDirectoryFlags); }));
  if (!root.valid()) {
    why = errno == ELOOP || errno == ENOTDIR
              ? dir + " is not a directory (or became a link); refusing to build a tree there"
              : "Cannot open " + dir + ": " + driver::SystemReason();
    return std::nullopt;
  }
  struct stat info {};
  // Asked of the descriptor, not the path, so that the owner checked is that of the very directory
  // the tree is built in.
  if (::fstat(root.get(), &info) != 0) {
    why = "Cannot look at " + dir + ": " + driver::SystemReason();
    return std::nullopt;
  }
  if (info.st_uid != ::geteuid()) {
    why = dir + " belongs to " + OwnerName(info.st_uid) +
          "; refusing to build a tree in another user's directory (run muxaphon-vcard as that user, or give a "
          "directory of your own)";
    return std::nullopt;
  }
  return TreeBuilder(std::move(root), dir);
}

// For "a/b/c" the walk opens a, then b inside a, and returns b's descriptor with leaf set to "c".
// A single component returns a copy of the root. leaf is set before the walk, so it means
// something only when the result is valid.
posix::UniqueFd TreeBuilder::OpenParent(std::string_view relative, bool create, std::string& leaf,
                                        std::string& why) const {
  std::vector<std::string_view> parts = Components(relative);
  if (parts.empty()) {
    why = "no file named below " + m_path;
    return {};
  }
  leaf = std::string(parts.back());
  parts.pop_back();
  // A duplicate, because dir is replaced at each step and the caller closes the result, while
  // m_root must stay open for the next call.
  posix::UniqueFd dir(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
  std::string walked = m_path;
  for (const std::string_view part : parts) {
    const std::string name(part);
    walked += "/" + name;
    if (name == "..") {
      why = walked + ": refusing to leave the tree";
      return {};
    }
    // EEXIST does not tell what is there; the open that follows refuses anything but a real
    // directory.
    if (create && ::mkdirat(dir.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
      why = "Cannot create " + walked + ": " + driver::SystemReason();
      return {};
    }
    posix::UniqueFd next(posix::RetryOnInterrupt([&] { return ::openat(dir.get(), name.c_str(), kDirectoryFlags); }));
    if (!next.valid()) {
      why = errno == ELOOP || errno == ENOTDIR ? walked + " is not a directory (or became a link); refused"
                                               : "Cannot open " + walked + ": " + driver::SystemReason();
      return {};
    }
    dir = std::move(next);
  }
  return dir;
}

bool TreeBuilder::MakeDirectories(std::string_view relative, std::string& why) const {
  std::string leaf;
  const posix::UniqueFd parent = OpenParent(relative, true, leaf, why);
  if (!parent.valid()) return false;
  if (::mkdirat(parent.get(), leaf.c_str(), 0755) != 0 && errno != EEXIST) {
    why = "Cannot create " + m_path + "/" + std::string(relative) + ": " + driver::SystemReason();
    return false;
  }
  // What is there already must be a directory, not a link to one.
  posix::UniqueFd check(posix::RetryOnInterrupt([&] { return ::openat(parent.get(), leaf.c_str(), kDirectoryFlags); }));
  if (!check.valid()) {
    why = m_path + "/" + std::string(relative) + " is not a directory (or became a link); refused";
    return false;
  }
  return true;
}

// An existing regular file is emptied and keeps its mode; 0644, less the umask, applies only to a
// new one. A link as the leaf is refused, not written through.
posix::UniqueFd TreeBuilder::CreateFile(std::string_view relative, std::string& why) const {
  std::string leaf;
  const posix::UniqueFd parent = OpenParent(relative, true, leaf, why);
  if (!parent.valid()) return {};
  posix::UniqueFd fd(posix::RetryOnInterrupt([&] {
    return ::openat(parent.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  }));
  if (!fd.valid()) why = "Cannot create " + m_path + "/" + std::string(relative) + ": " + driver::SystemReason();
  return fd;
}

bool TreeBuilder::WriteFile(std::string_view relative, const void* data, std::size_t size, std::string& why) const {
  posix::UniqueFd fd = CreateFile(relative, why);
  if (!fd.valid()) return false;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // One write may take fewer bytes than asked, so the pointer and the rest move by what was
    // taken. With size 0 the loop is skipped and the file stays empty.
    const ssize_t put = posix::RetryOnInterrupt([&] { return ::write(fd.get(), bytes, size); });
    if (put < 0) {
      why = "Cannot write " + m_path + "/" + std::string(relative) + ": " + driver::SystemReason();
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  // Some file systems report a failed write only at close.
  if (!fd.Close()) {
    why = "Cannot write " + m_path + "/" + std::string(relative) + ": " + driver::SystemReason();
    return false;
  }
  return true;
}

bool TreeBuilder::MakeSizedFile(std::string_view relative, off_t size, std::string& why) const {
  posix::UniqueFd fd = CreateFile(relative, why);
  if (!fd.valid()) return false;
  // The file is empty at this point, so its whole new length reads as zeros without any data being
  // written.
  if (::ftruncate(fd.get(), size) != 0) {
    why = "Cannot size " + m_path + "/" + std::string(relative) + ": " + driver::SystemReason();
    return false;
  }
  return true;
}

bool TreeBuilder::MakeFifo(std::string_view relative, mode_t mode, std::string& why) const {
  std::string leaf;
  const posix::UniqueFd parent = OpenParent(relative, true, leaf, why);
  if (!parent.valid()) return false;
  // Fails when the name is already taken, unlike CreateFile. The umask reduces mode here.
  if (::mkfifoat(parent.get(), leaf.c_str(), mode) != 0) {
    why = "Cannot create the FIFO " + m_path + "/" + std::string(relative) + ": " + driver::SystemReason();
    return false;
  }
  return true;
}

bool TreeBuilder::MakeCharacterDevice(std::string_view relative, unsigned major, unsigned minor, mode_t mode,
                                      std::string& why) const {
  std::string leaf;
  const posix::UniqueFd parent = OpenParent(relative, true, leaf, why);
  if (!parent.valid()) return false;
  const std::string node = m_path + "/" + std::string(relative);
  // The umask is taken off here: 0660 under umask 022 arrives as 0640, and fchmodat below puts
  // 0660 back.
  if (::mknodat(parent.get(), leaf.c_str(), S_IFCHR | mode, ::makedev(major, minor)) != 0) {
    why = "Cannot make the character device " + node + ": " + driver::SystemReason() +
          (errno == EPERM ? " (only root may make device nodes)" : "");
    return false;
  }
  // The node was just made in a directory of this user's, where nobody else can swap it.
  if (::fchmodat(parent.get(), leaf.c_str(), mode, 0) != 0) {
    why = "Cannot set the mode of " + node + ": " + driver::SystemReason();
    return false;
  }
  return true;
}

bool TreeBuilder::MakeLink(std::string_view relative, const std::string& target, std::string& why) const {
  std::string leaf;
  const posix::UniqueFd parent = OpenParent(relative, true, leaf, why);
  if (!parent.valid()) return false;
  // The target is stored as text, neither resolved nor checked, so it may name something not made
  // yet. A relative one counts from the link's own directory.
  if (::symlinkat(target.c_str(), parent.get(), leaf.c_str()) != 0) {
    why = "Cannot link " + m_path + "/" + std::string(relative) + ": " + driver::SystemReason();
    return false;
  }
  return true;
}

}  // namespace mx::vcard
