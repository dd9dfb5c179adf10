// SPDX-License-Identifier: MIT
// The version resource (RT_VERSION): its fixed part and its string and translation tables, as
// VerQueryValue reads them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

namespace mx::user {

inline constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

// VS_FIXEDFILEINFO.
struct FixedFileInfo {
  DWORD signature = 0;
  DWORD structVersion = 0;
  DWORD fileVersionMS = 0;
  DWORD fileVersionLS = 0;
  DWORD productVersionMS = 0;
  DWORD productVersionLS = 0;
  DWORD fileFlagsMask = 0;
  DWORD fileFlags = 0;
  DWORD fileOS = 0;
  DWORD fileType = 0;
  DWORD fileSubtype = 0;
  DWORD fileDateMS = 0;
  DWORD fileDateLS = 0;
};

// One StringFileInfo table, e.g. "040704B0": its values in stored order.
struct VersionStringTable {
  std::u16string key;
  std::vector<std::pair<std::u16string, std::u16string>> values;
};

struct VersionTranslation {
  WORD language = 0;
  WORD codePage = 0;
};

struct VersionInfo {
  std::optional<FixedFileInfo> fixed;  // absent when the resource has no fixed part
  std::vector<VersionStringTable> stringTables;
  std::vector<VersionTranslation> translations;  // VarFileInfo\Translation
};

// Malformed input gives nullopt, never a read past its end.
std::optional<VersionInfo> ParseVersionInfo(std::span<const BYTE> bytes);

}  // namespace mx::user
