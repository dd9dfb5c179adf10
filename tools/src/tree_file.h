// Opening the files of a card tree so that none can block or be of the wrong kind: a FIFO put
// in place of a sysfs attribute would otherwise hang a reader for ever.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "mx/posix/unique_fd.h"

namespace mx::vcard {

enum class TreeFileKind {
  Attribute,        // a sysfs attribute or region file: a regular file
  InterruptDevice,  // dev/uioN: a character device, or a virtual card's FIFO
};

// "a FIFO", "a directory", ... for messages.
std::string FileTypeName(mode_t mode);

// Opens PATH (FLAGS of open(2); O_NONBLOCK and O_CLOEXEC are added) when it is of KIND: looked
// at before the open, so that nothing else is ever opened, and again on the open descriptor.
// On failure WHY names the file and the reason, and ERROR (when given) holds the errno, or 0
// when the file was of the wrong kind.
posix::UniqueFd OpenTreeFile(const std::string& path, int flags, TreeFileKind kind, std::string& why,
                             int* error = nullptr);

// True when PATH is of KIND; WHY says what it is otherwise. For files that a reader of the
// driver service opens next.
bool CheckTreeFile(const std::string& path, TreeFileKind kind, std::string& why);

// The whole text of the attribute PATH, at most LIMIT bytes.
std::optional<std::string> ReadTreeText(const std::string& path, std::string& why, std::size_t limit = 4096);

}  // namespace mx::vcard
