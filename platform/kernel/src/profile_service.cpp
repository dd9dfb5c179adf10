// SPDX-License-Identifier: MIT
// GetPrivateProfileStringA and WritePrivateProfileStringA over one parse of the file's lines:
// reads answered from them, writes that change only the lines they must.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "file_replace.h"
#include "mx/win_profile.h"
#include "mx/posix/text.h"
#include "profile_lines.h"
#include "profile_location.h"

namespace mx::kernel {
namespace {

std::string WithoutTrailingBlanks(const char* text) {
  return std::string(posix::WithoutTrailing(text, kProfileBlanks));
}

std::string WithoutMatchingQuotes(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

DWORD CopyText(const std::string& text, LPSTR destination, DWORD size) {
  const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(destination, text.data(), count);
  destination[count] = '\0';
  return static_cast<DWORD>(count);
}

// Names one after another, each with its null, and one more null at the end. A list that
// fills the buffer to its last byte counts as cut (nSize - 2), as Windows counts it.
DWORD CopyNameList(const std::vector<std::string>& names, LPSTR destination, DWORD size) {
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  if (list.size() + 1 < size) {
    std::memcpy(destination, list.data(), list.size());
    destination[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    destination[0] = '\0';
    return 0;
  }
  std::memcpy(destination, list.data(), size - 2);
  destination[size - 2] = '\0';
  destination[size - 1] = '\0';
  return size - 2;
}

// A missing or unreadable file reads as an empty one.
ProfileLines ReadProfile(LPCSTR fileName) {
  std::optional<ProfileLocation> location = LocateProfile(fileName);
  if (!location) return ProfileLines(std::string());
  FileContent content = ReadWholeFile(location->path);
  return ProfileLines(content.status == FileReadStatus::kRead ? content.bytes : std::string());
}

}  // namespace
}  // namespace mx::kernel

using namespace mx::kernel;

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0) return 0;
  const ProfileLines profile = ReadProfile(lpFileName);
  if (lpAppName == nullptr) return CopyNameList(profile.SectionNames(), lpReturnedString, nSize);
  if (lpKeyName == nullptr) return CopyNameList(profile.KeyNames(ProfileTrimmed(lpAppName)), lpReturnedString, nSize);
  const std::optional<std::string> value = profile.Value(ProfileTrimmed(lpAppName), ProfileTrimmed(lpKeyName));
  const std::string text =
      value ? WithoutMatchingQuotes(*value) : WithoutTrailingBlanks(lpDefault != nullptr ? lpDefault : "");
  return CopyText(text, lpReturnedString, nSize);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  // With no section Windows only flushes its cache, and reports FALSE; there is no cache here.
  if (lpAppName == nullptr) return FALSE;
  std::optional<ProfileLocation> location = LocateProfile(lpFileName);
  if (!location) return FALSE;
  if (!location->directoryToCreate.empty() && !CreateDirectories(location->directoryToCreate)) return FALSE;

  const std::string section = ProfileTrimmed(lpAppName);
  const std::string key = lpKeyName != nullptr ? ProfileTrimmed(lpKeyName) : std::string();
  const bool edited =
      EditFileLocked(location->path, [&](const std::optional<std::string>& current, std::string& replacement) {
        ProfileLines profile(current.value_or(std::string()));
        if (lpKeyName == nullptr) {
          if (!profile.DeleteSection(section)) return EditResult::kKeep;
        } else if (lpString == nullptr) {
          if (!profile.DeleteKey(section, key)) return EditResult::kKeep;
        } else {
          profile.SetValue(section, key, lpString);
        }
        replacement = profile.Bytes();
        return EditResult::kReplace;
      });
  return edited ? TRUE : FALSE;
}
