// SPDX-License-Identifier: MIT
// The name kernel32 is given for a path of the tree.
#pragma once

#include <string>

namespace mx::driver {

// PATH (in the code page, as MUXAPHON_SYSROOT gives it, joined below the root with '/') as the
// wide calls take it: every '/' a '\', which kernel32 does itself for a plain path but not in an
// extended-length one ("\\?\Z:\tmp\vcard"), where it is a letter of the name; and a path too
// long for a plain one (MAX_PATH) in the extended form of its full path, the only form in which
// such a path opens.
std::wstring KernelPath(const std::string& path);

// Whether ROOT is the root directory of a drive ("Z:\", "\\?\Z:\"), whose '\' belongs to it:
// without it, "Z:" names the drive's current directory and "\\?\Z:" the volume itself.
bool IsDriveRoot(const std::string& root);

}  // namespace mx::driver
