// SPDX-License-Identifier: MIT
// Reading a whole file, and replacing one atomically under an exclusive lock.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mx::kernel {

enum class FileReadStatus { kRead, kMissing, kFailed, kNotRegular, kTooLarge };

struct FileContent {
  FileReadStatus status = FileReadStatus::kFailed;
  int error = 0;  // the system's reason (errno) when missing or failed
  std::string bytes;
};

// A regular file's bytes, if it holds at most sizeLimit of them. Anything else (a directory, a
// fifo, a device) is refused without blocking, a larger file without reading it; a file that
// cannot be opened (ENOENT: it or its directory is missing) or read fails.
FileContent ReadWholeFile(const std::string& path, std::size_t sizeLimit);

// The directory part of PATH ("." for a bare name, "/" at the root).
std::string DirectoryOf(const std::string& path);

enum class EditResult { kFail, kKeep, kReplace };

// The edit sees the file's bytes (nullopt when there is no file yet) and either fails, keeps
// the file, or fills in its new bytes.
using FileEdit = std::function<EditResult(const std::optional<std::string>& current, std::string& replacement)>;

// Read-modify-write of `path` under an exclusive flock on the directory that holds it, which
// outlives the rename and leaves no lock file behind, so writers from any process take turns
// and none loses another's change. A writer waits about two seconds for the lock, then fails.
// The new bytes go to "PATH.tmp" in the same directory (same owner and mode as the old file; a
// new file made by root belongs to the directory's owner), are synced and renamed over the old
// file: a writer killed at any point leaves the old file or the new one. A symbolic link, a
// dangling one too, is followed and stays in place. False, with the file unchanged, when the
// file or its directory cannot be written, the file holds more than sizeLimit bytes, the lock
// stays taken, or the edit fails.
bool EditFileLocked(const std::string& path, std::size_t sizeLimit, const FileEdit& edit);

}  // namespace mx::kernel
