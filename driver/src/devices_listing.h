// SPDX-License-Identifier: MIT
// The devices directory as a scan lists it: each entry's name and file id (its inode on Linux,
// its file index on Windows) in the directory's order, and the stamp that tells the directory
// from another at its path and from itself before it changed. The scan (pci_scan.cpp) is the
// same on both systems; these two calls have one file each in src/linux and src/win32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/refusal.h"
#include "driver/pci_scan.h"
#include "driver/tree_handle.h"

namespace mx::driver {

struct DevicesListing {
  std::string raw;    // file id and name of each entry, in the directory's order
  std::string names;  // one after the other
  struct Entry {
    std::uint32_t offset, length;
    std::uint64_t id;
  };
  std::vector<Entry> entries;

  void Add(std::string_view name, std::uint64_t id);
  std::string_view NameOf(const Entry& entry) const {
    return std::string_view(names).substr(entry.offset, entry.length);
  }
};

// The entries of DIR, the devices directory at PATH opened for reading, "." and ".." left out.
// False, with WHY naming PATH, when it cannot be read.
bool ListDevicesDirectory(const TreeHandle& dir, const std::string& path, DevicesListing& listing, Refusal& why);

// The stamp of DIR. False, with WHY naming PATH, when the system cannot tell.
bool StampDevicesDirectory(const TreeHandle& dir, const std::string& path, LastPciScan::DirectoryStamp& stamp,
                           Refusal& why);

}  // namespace mx::driver
