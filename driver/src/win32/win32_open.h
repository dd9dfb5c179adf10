// SPDX-License-Identifier: MIT
// Opening a file of the tree with kernel32, for the Windows files of the driver service.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "driver/refusal.h"
#include "driver/tree_io.h"

namespace mx::driver {

// PATH of the tree opened with ACCESS (GENERIC_READ, ...) and FLAGS (FILE_FLAG_OVERLAPPED, ...),
// checked to be of KIND and, in a tree other than "/", to resolve inside it. Invalid, with WHY
// holding the system's error (0 when refused for its kind or place), otherwise.
Win32Handle OpenInTree(const Sysroot& sysroot, const std::string& path, DWORD access, DWORD flags, TreeFileKind kind,
                       Refusal& why, TreeFileInfo* info);

// The names in DIR, a directory of the tree opened for reading (PATH names it in WHY), "." and
// ".." left out.
std::optional<std::vector<std::string>> ListOpenedDirectory(const Win32Handle& dir, const std::string& path,
                                                            Refusal& why);
// EACH called with the name and the file id of every entry of DIR in the directory's order, "."
// and ".." left out. False, with WHY, when DIR cannot be listed.
bool ForEachEntry(const Win32Handle& dir, const std::string& path, Refusal& why,
                  const std::function<void(std::string_view name, std::uint64_t id)>& each);

}  // namespace mx::driver
