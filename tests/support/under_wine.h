// SPDX-License-Identifier: MIT
// Whether a Windows test runs under Wine, whose profile functions differ from Windows' in a few
// marked rows; always false on Linux.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#endif

namespace mx::test {

inline bool UnderWine() {
#if defined(_WIN32)
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace mx::test
