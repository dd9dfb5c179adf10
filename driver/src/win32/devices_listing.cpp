// SPDX-License-Identifier: MIT
// The devices directory on Windows: listed with the file id of each entry that the directory
// listing gives anyway (FileIdBothDirectoryInfo), stamped with its volume, file index and times.
#include <windows.h>

#include "devices_listing.h"
#include "driver/tree_io.h"
#include "win32_open.h"

namespace mx::driver {

bool ListDevicesDirectory(const TreeHandle& dir, const std::string& path, DevicesListing& listing, Refusal& why) {
  return ForEachEntry(dir, path, why, [&](std::string_view name, std::uint64_t id) { listing.Add(name, id); });
}

bool StampDevicesDirectory(const TreeHandle& dir, const std::string& path, LastPciScan::DirectoryStamp& stamp,
                           Refusal& why) {
  BY_HANDLE_FILE_INFORMATION identity{};
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandle(dir.get(), &identity) ||
      !::GetFileInformationByHandleEx(dir.get(), FileBasicInfo, &times, sizeof times)) {
    const int error = static_cast<int>(::GetLastError());
    why = {"Cannot look at " + path + ": " + SystemReason(error), path, error};
    return false;
  }
  stamp.device = identity.dwVolumeSerialNumber;
  stamp.inode = (std::uint64_t{identity.nFileIndexHigh} << 32) | identity.nFileIndexLow;
  // In the 100 ns steps Windows counts in; only their equality matters.
  stamp.changedSeconds = times.ChangeTime.QuadPart;
  stamp.modifiedSeconds = times.LastWriteTime.QuadPart;
  return true;
}

}  // namespace mx::driver
