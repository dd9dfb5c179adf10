#include "profile_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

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

bool IsDirectory(const std::string& path) {
  struct stat status{};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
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
  for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string prefix = directory.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return IsDirectory(directory);
}

}  // namespace mx::kernel
