// SPDX-License-Identifier: MIT
#include "proc_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "driver/sysfs_file.h"
#include "mx/posix/retry.h"

namespace mx::check {

// Names and reads files of a tree on top of the driver's tree functions, which do the opening,
// looking and listing. TreePath makes a path in the form the other functions take. Those report a
// failure through a Refusal, except SortedEntries, which drops it, so an empty directory and one
// that cannot be listed look the same to its caller.
std::string TreePath(const driver::Sysroot& sysroot, std::string_view relative) {
  return (sysroot.confined() ? sysroot.root() : std::string()) + "/" + std::string(relative);
}

std::optional<std::string> ReadProcText(const driver::Sysroot& sysroot, const std::string& path, driver::Refusal& why,
                                        std::size_t limit) {
  posix::UniqueFd fd =
      driver::OpenTreeFile(sysroot, path, driver::TreeAccess::Read, driver::TreeFileKind::Attribute, why);
  if (!fd.valid()) return std::nullopt;
  std::string text;
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + 4096);
    const ssize_t got = posix::RetryOnInterrupt([&] { return ::read(fd.get(), text.data() + had, 4096); });
    text.resize(had + static_cast<std::size_t>(got < 0 ? 0 : got));
    if (got < 0) {
      // Saved before the message is built, since building it may change errno.
      const int error = errno;
      why = {"Cannot read " + path + ": " + driver::SystemReason(error), path, error};
      return std::nullopt;
    }
    // Checked after each chunk: a file of exactly limit bytes passes, and an endless one is given
    // up at most 4096 bytes past the limit.
    if (text.size() > limit) {
      why = {"Cannot read " + path + ": longer than " + std::to_string(limit) + " bytes", path};
      return std::nullopt;
    }
    if (got == 0) return text;
  }
}

bool LookInTree(const driver::Sysroot& sysroot, const std::string& path, struct stat& info, driver::Refusal& why) {
  return driver::LookAtTreeFile(sysroot, path, driver::TreeFileKind::Any, info, why);
}

std::vector<std::string> SortedEntries(const driver::Sysroot& sysroot, const std::string& path) {
  driver::Refusal why;
  std::vector<std::string> names = driver::ListTreeDirectory(sysroot, path, why).value_or(std::vector<std::string>{});
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace mx::check
