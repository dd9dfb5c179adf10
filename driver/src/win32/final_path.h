// SPDX-License-Identifier: MIT
// Where an open file really lies, as kernel32 resolves it with every link followed.
#pragma once

#include <windows.h>

#include <string>

namespace mx::driver {

// L"\\?\Z:\tmp\vcard\config"; empty when the system cannot tell. Wide, as the file system
// keeps names: the code page would fold letters it lacks onto look-alikes ("cārd" onto "card").
std::wstring FinalPathOf(HANDLE file);

// PATH is ROOT or lies below it, both final paths. Compared letter for letter: a final path is
// the file's own name as the file system keeps it (links followed, long names, the case it was
// made in), and where the file system tells case apart (Linux under Wine) a name in other case
// is another file.
bool LiesWithin(const std::wstring& path, const std::wstring& root);

}  // namespace mx::driver
