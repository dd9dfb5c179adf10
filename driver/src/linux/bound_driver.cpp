// SPDX-License-Identifier: MIT
#include "driver/bound_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "driver/sysfs_file.h"

namespace mx::driver {

DriverBinding ReadBoundDriver(const Sysroot& sysroot, const std::string& deviceDir) {
  DriverBinding binding;
  const std::string link = deviceDir + "/driver";
  Refusal why;
  posix::UniqueFd device = OpenTreeFile(sysroot, deviceDir, TreeAccess::Look, TreeFileKind::Directory, why);
  struct stat info {};
  if (!device.valid() || ::fstatat(device.get(), "driver", &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (!device.valid() || errno != ENOENT) {
      binding.state = DriverBinding::State::Unknown;
      binding.why = device.valid() ? "Cannot look at " + link + ": " + SystemReason() : why.Text();
    }
    return binding;
  }
  if (!S_ISLNK(info.st_mode)) {
    binding.state = DriverBinding::State::Unknown;
    binding.why = link + " is " + FileKindName(info.st_mode) + ", not the link sysfs makes";
    return binding;
  }
  char target[4096];
  const ssize_t length = ::readlinkat(device.get(), "driver", target, sizeof target - 1);
  if (length < 0) {
    binding.state = DriverBinding::State::Unknown;
    binding.why = "Cannot read " + link + ": " + SystemReason();
    return binding;
  }
  binding.target.assign(target, static_cast<std::size_t>(length));
  std::string name = binding.target;
  while (!name.empty() && name.back() == '/') name.pop_back();
  binding.name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  const bool leads = OpenTreeFile(sysroot, link, TreeAccess::Look, TreeFileKind::Directory, why).valid();
  binding.state = leads ? DriverBinding::State::Bound : DriverBinding::State::Dangling;
  return binding;
}

std::string UnloadRemedy(const std::string& name) { return "unload " + name + " (sudo modprobe -r " + name + ")"; }

}  // namespace mx::driver
