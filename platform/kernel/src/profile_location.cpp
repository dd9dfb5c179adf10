// SPDX-License-Identifier: MIT
#include "profile_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_owner.h"
#include "mx/posix/retry.h"
#include "mx/posix/unique_fd.h"

#ifndef MX_PROFILE_DIR_NAME
#error "the build names the directory of bare profile names (MX_PROFILE_DIR_NAME)"
#endif

namespace mx::kernel {
namespace {

std::optional<std::string> HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

// $XDG_CONFIG_HOME, which counts only as an absolute path, else $HOME/.config.
std::optional<std::string> ConfigurationHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg);
  std::optional<std::string> home = HomeDirectory();
  if (!home) return std::nullopt;
  return *home + "/.config";
}

using mx::posix::RetryOnInterrupt;
using mx::posix::UniqueFd;

UniqueFd OpenAt(int directory, const char* name, int flags) {
  return UniqueFd(RetryOnInterrupt([&] { return openat(directory, name, flags | O_CLOEXEC); }));
}

// The next directory on the way down, made (mode 0700) when it is missing. One that is made
// here is opened without following a link, so that a link put in its place cannot redirect
// the change of owner.
UniqueFd EnterOrCreate(int parent, const std::string& name) {
  if (mkdirat(parent, name.c_str(), 0700) != 0) {
    if (errno != EEXIST) return UniqueFd();
    return OpenAt(parent, name.c_str(), O_PATH | O_DIRECTORY);
  }
  UniqueFd created = OpenAt(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!created.valid()) return OpenAt(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);  // an odd umask
  GiveToOwnerOfDirectory(created.get(), parent);
  return created;
}

}  // namespace

std::optional<ProfileLocation> LocateProfile(const char* name) {
  if (name == nullptr || name[0] == '\0') return std::nullopt;
  if (std::strchr(name, '/') != nullptr) return ProfileLocation{name, {}};
  std::optional<std::string> configHome = ConfigurationHome();
  if (!configHome) return std::nullopt;
  std::string directory = *configHome + "/" MX_PROFILE_DIR_NAME;
  return ProfileLocation{directory + "/" + name, directory};
}

bool CreateDirectories(const std::string& directory) {
  if (directory.empty()) return false;
  // O_PATH: walking through needs only search permission, as mkdir with the whole path does.
  UniqueFd current = OpenAt(AT_FDCWD, directory[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY);
  for (std::size_t start = 0; current.valid() && start < directory.size();) {
    std::size_t end = directory.find('/', start);
    if (end == std::string::npos) end = directory.size();
    const std::string name = directory.substr(start, end - start);
    if (!name.empty() && name != ".") current = EnterOrCreate(current.get(), name);
    start = end + 1;
  }
  return current.valid();
}

}  // namespace mx::kernel
