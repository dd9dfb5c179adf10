// SPDX-License-Identifier: MIT
// Where an open file really lies, as kernel32 resolves it with every link followed.
#pragma once

#include <windows.h>

#include <string>

namespace mx::driver {

// "\\?\Z:\tmp\vcard\config"; empty when the system cannot tell.
std::string FinalPathOf(HANDLE file);

// PATH is ROOT or lies below it, both final paths. Compared letter for letter: a final path is
// the file's own name as the file system keeps it (links followed, long names, the case it was
// made in), and where the file system tells case apart (Linux under Wine) a name in other case
// is another file.
bool LiesWithin(const std::string& path, const std::string& root);

}  // namespace mx::driver
