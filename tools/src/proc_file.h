// SPDX-License-Identifier: MIT
// Reading the kernel's /proc files that the check looks at (the lock list, fdinfo, comm, the
// command line, the kernel's configuration), which the driver service has no reader for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace mx::check {

// The whole text of PATH, at most LIMIT bytes, read up to the end of the file: a /proc file
// made of records may answer a read with less than was asked before its end, so a short read
// does not end it, as it may for a sysfs attribute. Opened through the driver service's tree
// reader: without blocking, and refused unless it is a regular file.
std::optional<std::string> ReadProcText(const std::string& path, std::string& why, std::size_t limit);

}  // namespace mx::check
