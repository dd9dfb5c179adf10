// SPDX-License-Identifier: MIT
// Where a profile file named by the program lives on Linux.
#pragma once

#include <optional>
#include <string>

namespace mx::kernel {

struct ProfileLocation {
  std::string path;
  std::string directoryToCreate;  // the configuration directory for a bare name, else empty
};

// Null for a null or empty name, or a bare name when no home directory is known.
std::optional<ProfileLocation> LocateProfile(const char* name);

// Creates the directory and its missing parents (mode 0700; as root, each owned as the
// directory it is made in); true when it exists afterwards.
bool CreateDirectories(const std::string& directory);

}  // namespace mx::kernel
