// SPDX-License-Identifier: MIT
// Reading the files of the tree that the check looks at and the driver service has no reader
// for (the lock list, fdinfo, comm, the command line, the kernel's configuration), through the
// driver service's confined tree reader: under MUXAPHON_SYSROOT no link leads out of the tree,
// on the machine ("/") /proc is read as it is.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/refusal.h"
#include "driver/sysroot.h"

namespace mx::check {

// The tree's file RELATIVE ("proc/locks"), named as the reports name it: "/proc/locks" on the
// machine, "ROOT/proc/locks" in a tree.
std::string TreePath(const driver::Sysroot& sysroot, std::string_view relative);

// The whole text of PATH in SYSROOT, at most LIMIT bytes, read up to the end of the file: a
// /proc file made of records may answer a read with less than was asked before its end, so a
// short read does not end it, as it may for a sysfs attribute. Opened without blocking, and
// refused unless it is a regular file.
std::optional<std::string> ReadProcText(const driver::Sysroot& sysroot, const std::string& path, driver::Refusal& why,
                                        std::size_t limit);

// What PATH in SYSROOT is, as stat(2) tells it on the machine; inside a tree the file's own node
// (a link is "a symbolic link", never what it leads to). False, with WHY naming the file and
// holding the system's error, when it cannot be looked at.
bool LookInTree(const driver::Sysroot& sysroot, const std::string& path, struct stat& info, driver::Refusal& why);

// The names in the directory PATH of SYSROOT, sorted; empty when it cannot be listed.
std::vector<std::string> SortedEntries(const driver::Sysroot& sysroot, const std::string& path);

}  // namespace mx::check
