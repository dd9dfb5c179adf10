// SPDX-License-Identifier: MIT
// GetPrivateProfileStringA and WritePrivateProfileStringA over one parse of the file's lines:
// reads answered from them, writes that change only the lines they must.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "file_replace.h"
#include "mx/win_error.h"
#include "mx/win_profile.h"
#include "mx/posix/text.h"
#include "profile_lines.h"
#include "profile_location.h"
#include "service_reason.h"

namespace mx::kernel {
namespace {

// Windows' own profile files are a few kilobytes, and Windows 95 took none beyond 64 KiB; a
// larger file is no settings file, and reading one would cost memory at every login.
constexpr std::size_t kProfileSizeLimit = 16u << 20;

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

bool DirectoryOfExists(const std::string& path) {
  struct stat status {};
  return stat(DirectoryOf(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The last error a read leaves, as Windows sets it: the file or its directory is missing (the
// defaults are meant), or the file is there and cannot be read.
DWORD ReadError(const FileContent& content, const std::string& path) {
  if (content.status == FileReadStatus::kMissing) {
    return DirectoryOfExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  if (content.status == FileReadStatus::kNotRegular) return ERROR_ACCESS_DENIED;
  if (content.status == FileReadStatus::kTooLarge) return ERROR_FILE_TOO_LARGE;
  switch (content.error) {
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_READ_FAULT;
  }
}

// Why a file that is there could not be read, for the debug channel.
std::string ReadFailure(const FileContent& content, const std::string& path) {
  if (content.status == FileReadStatus::kNotRegular && content.error == 0) {
    return path + ": not a regular file; the settings are not read";
  }
  if (content.status == FileReadStatus::kTooLarge) {
    return path + ": larger than " + std::to_string(kProfileSizeLimit >> 20) +
           " MiB, which no settings file is; the settings are not read";
  }
  return path + ": " + std::strerror(content.error) + "; the settings are not read";
}

// A missing file, or one that cannot be read, reads as an empty one; the last error tells them
// apart (a file that is there but unreadable also has its reason on the debug channel).
ProfileLines ReadProfile(LPCSTR fileName) {
  std::optional<ProfileLocation> location = LocateProfile(fileName);
  if (!location) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return ProfileLines(std::string());
  }
  FileContent content = ReadWholeFile(location->path, kProfileSizeLimit);
  if (content.status == FileReadStatus::kRead) {
    SetLastError(ERROR_SUCCESS);
    return ProfileLines(std::move(content.bytes));
  }
  const DWORD error = ReadError(content, location->path);
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    NoteServiceReason("profile", ReadFailure(content, location->path));
  }
  SetLastError(error);
  return ProfileLines(std::string());
}

}  // namespace
}  // namespace mx::kernel

using namespace mx::kernel;

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0) return 0;
  const std::string defaultText = WithoutTrailingBlanks(lpDefault != nullptr ? lpDefault : "");
  try {
    const ProfileLines profile = ReadProfile(lpFileName);
    if (lpAppName == nullptr) return CopyNameList(profile.SectionNames(), lpReturnedString, nSize);
    if (lpKeyName == nullptr) {
      return CopyNameList(profile.KeyNames(ProfileTrimmed(lpAppName)), lpReturnedString, nSize);
    }
    const std::optional<std::string> value = profile.Value(ProfileTrimmed(lpAppName), ProfileTrimmed(lpKeyName));
    return CopyText(value ? WithoutMatchingQuotes(*value) : defaultText, lpReturnedString, nSize);
  } catch (const std::bad_alloc&) {
    // A process at its memory limit: the file was not read, as for any other reason.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    if (lpAppName == nullptr || lpKeyName == nullptr) return CopyNameList({}, lpReturnedString, nSize);
    return CopyText(defaultText, lpReturnedString, nSize);
  }
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  // With no section Windows only flushes its cache, and reports FALSE; there is no cache here.
  if (lpAppName == nullptr) return FALSE;
  std::optional<ProfileLocation> location = LocateProfile(lpFileName);
  if (!location) return FALSE;
  if (!location->directoryToCreate.empty() && !CreateDirectories(location->directoryToCreate)) return FALSE;

  const std::string section = ProfileTrimmed(lpAppName);
  const std::string key = lpKeyName != nullptr ? ProfileTrimmed(lpKeyName) : std::string();
  const auto edit = [&](const std::optional<std::string>& current, std::string& replacement) {
    ProfileLines profile(current.value_or(std::string()));
    if (lpKeyName == nullptr) {
      if (!profile.DeleteSection(section)) return EditResult::kKeep;
    } else if (lpString == nullptr) {
      if (!profile.DeleteKey(section, key)) return EditResult::kKeep;
    } else {
      profile.SetValue(section, key, lpString);
    }
    replacement = profile.Bytes();
    // A file the next read would refuse is not written.
    return replacement.size() <= kProfileSizeLimit ? EditResult::kReplace : EditResult::kFail;
  };
  try {
    return EditFileLocked(location->path, kProfileSizeLimit, edit) ? TRUE : FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;  // nothing was written: the new bytes are made before the file is touched
  }
}
