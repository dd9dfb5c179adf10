// SPDX-License-Identifier: MIT
// Where an open file really lies, as kernel32 resolves it with every link followed.
#pragma once

#include <windows.h>

#include <string>

namespace mx::driver {

// "\\?\Z:\tmp\vcard\config"; empty when the system cannot tell.
std::string FinalPathOf(HANDLE file);

// PATH is ROOT or lies below it (compared without regard to case, as Windows compares names).
bool LiesWithin(const std::string& path, const std::string& root);

}  // namespace mx::driver
