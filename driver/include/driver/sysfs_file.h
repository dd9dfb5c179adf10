// SPDX-License-Identifier: MIT
// Reading the small text files of a sysfs device directory, trusting none of them.
//
// Every file of a tree is opened without blocking (a FIFO in its place cannot hang the caller)
// and then checked for its kind: a regular file where a sysfs attribute is expected, a
// character device or a FIFO where an interrupt device is. The functions that take a Sysroot
// resolve their paths inside it (see Sysroot::Open); those without one take paths as they are.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/sysroot.h"
#include "mx/posix/unique_dir.h"
#include "mx/posix/unique_fd.h"

namespace mx::driver {

// The system's reason for the last failed call (errno), as text.
std::string SystemReason();
std::string SystemReason(int error);

// How a file of MODE is named in a refusal: "a regular file", "a FIFO", "a symbolic link", ...
const char* FileKindName(mode_t mode);

enum class TreeFileKind {
  Attribute,        // a regular file: vendor, resource, config, resourceN, ...
  InterruptDevice,  // a UIO character device, or a virtual card's FIFO
  Directory,
  Any,              // only looked at (O_PATH): anything but a symlink's own node
};

// PATH opened with FLAGS (O_NONBLOCK and O_CLOEXEC added; O_PATH as given) and checked to be of
// KIND. Invalid, with WHY naming the file ("Cannot open …/vendor: No such file or directory",
// "…/config: a FIFO, not a regular file"), when it cannot be opened or is of another kind; errno
// then still holds the open's error.
posix::UniqueFd OpenTreeFile(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                             std::string& why);
// The same, with what the kind check's fstat saw left in INFO (for a directory opened with
// O_DIRECTORY, which the open itself checks, one more fstat fills it).
posix::UniqueFd OpenTreeFile(const Sysroot& sysroot, const std::string& path, int flags, TreeFileKind kind,
                             std::string& why, struct stat& info);
// A directory of the tree, listed through its descriptor.
posix::UniqueDir OpenTreeDirectory(const Sysroot& sysroot, const std::string& path, std::string& why);

// The whole file, at most LIMIT bytes; a longer file is malformed. WHY names the file and the
// reason on failure ("Cannot open …/vendor: No such file or directory"). The file is opened
// without blocking and read at once; its kind is looked at only when it gives nothing to read
// (a FIFO without a writer, a directory), so that an attribute costs an open, a read and a close.
// Whatever a file of another kind does give is text like any other, and is checked as such.
std::optional<std::string> ReadTextFile(const std::string& path, std::string& why, std::size_t limit = 4096);
std::optional<std::string> ReadTextFile(const Sysroot& sysroot, const std::string& path, std::string& why,
                                        std::size_t limit = 4096);

// "0x1a2b" (lower or upper case digits), nothing else around it.
std::optional<std::uint64_t> ParseHex(std::string_view token);
// Decimal digits only.
std::optional<std::uint64_t> ParseDecimal(std::string_view token);

// A file holding one number and a line feed, as sysfs writes "vendor" ("0x109e\n") or "irq".
std::optional<std::uint64_t> ReadHexFile(const std::string& path, std::string& why);
std::optional<std::uint64_t> ReadDecimalFile(const std::string& path, std::string& why);
std::optional<std::uint64_t> ReadHexFile(const Sysroot& sysroot, const std::string& path, std::string& why);
std::optional<std::uint64_t> ReadDecimalFile(const Sysroot& sysroot, const std::string& path, std::string& why);

// The machine itself: "/" with its own links, for callers that name their files in full.
const Sysroot& RealMachine();

}  // namespace mx::driver
