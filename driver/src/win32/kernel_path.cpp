// SPDX-License-Identifier: MIT
#include "kernel_path.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace mx::driver {
namespace {

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::string_view kExtendedNarrow = "\\\\?\\";
// A directory's plain path leaves room for an 8.3 name below it.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

std::wstring Widened(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::wstring FullPathOf(const std::wstring& path) {
  std::wstring full(::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  return full;
}

}  // namespace

std::wstring KernelPath(const std::string& path) {
  std::wstring wide = Widened(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  if (wide.compare(0, kExtended.size(), kExtended) == 0 || wide.size() < kPlainPathLimit) return wide;
  const std::wstring full = FullPathOf(wide);
  if (full.compare(0, 2, L"\\\\") == 0) return std::wstring(kExtended) + L"UNC\\" + full.substr(2);
  return std::wstring(kExtended) + full;
}

bool IsDriveRoot(const std::string& root) {
  const std::string_view drive =
      std::string_view(root).substr(root.compare(0, kExtendedNarrow.size(), kExtendedNarrow) == 0 ? 4 : 0);
  return drive.size() == 3 && drive[1] == ':' && (drive[2] == '\\' || drive[2] == '/');
}

}  // namespace mx::driver
