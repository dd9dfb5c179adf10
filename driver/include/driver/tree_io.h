// SPDX-License-Identifier: MIT
// The files of a card tree as the driver service reaches them on either system: the sysfs tree
// under MUXAPHON_SYSROOT through POSIX calls on Linux, the same tree through kernel32's file
// services on Windows. Nothing in a tree is trusted: every file is opened without blocking (a
// FIFO in its place cannot hang the caller) and checked for its kind, and inside a tree other
// than "/" no file is reached through a link that leads out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/refusal.h"
#include "driver/sysroot.h"
#include "driver/tree_handle.h"

namespace mx::driver {

enum class TreeFileKind {
  Attribute,        // a regular file: vendor, resource, config, resourceN, ...
  InterruptDevice,  // a UIO character device, or a virtual card's FIFO
  Directory,
  Any,  // only looked at: anything but a symlink's own node
};

enum class TreeAccess {
  Read,
  Write,
  ReadWrite,
  Look,  // neither read nor write: enough to learn the file's kind and size
};

// What the kind check saw of an opened file.
struct TreeFileInfo {
  std::uint64_t size = 0;
  bool characterDevice = false;  // an interrupt device that is a real device, not a FIFO
};

// PATH of the tree opened for ACCESS and checked to be of KIND. Invalid, with WHY naming the
// file ("Cannot open …/vendor: No such file or directory", "…/config: a FIFO, not a regular
// file; refused") and holding the system's error (0 when refused for its kind), when it cannot
// be opened or is of another kind. INFO, when given, receives what the check saw.
TreeHandle OpenTreeFile(const Sysroot& sysroot, const std::string& path, TreeAccess access, TreeFileKind kind,
                        Refusal& why, TreeFileInfo* info = nullptr);
// The file's size now; nothing when the system cannot tell.
std::optional<std::uint64_t> TreeFileSize(const TreeHandle& file);
// The bytes moved at OFFSET, at most SIZE (fewer at the end of the file); when the system
// refused, its error negated (SystemReason(-result) says it).
std::int64_t ReadTreeAt(const TreeHandle& file, std::uint64_t offset, void* buffer, std::size_t size);
std::int64_t WriteTreeAt(const TreeHandle& file, std::uint64_t offset, const void* buffer, std::size_t size);

// The names in a directory of the tree, "." and ".." left out, in the order the system gives.
std::optional<std::vector<std::string>> ListTreeDirectory(const Sysroot& sysroot, const std::string& path,
                                                          Refusal& why);

// Takes the card: a non-blocking exclusive lock on byte 0 of LOCKFILE (the card's resource0,
// opened for reading and writing), which ends when the file is closed or its holder dies. The
// Linux and the Windows build take locks of one kind, so that they never hold a card at once.
// False, with WHY naming PATH, when the card is held or the lock cannot be taken.
bool LockCardFile(const TreeHandle& lockFile, const std::string& path, Refusal& why);
// Whether LockCardFile would take the card now, leaving it as it is; false, with the same WHY.
bool TestCardFileLock(const TreeHandle& lockFile, const std::string& path, Refusal& why);

// The system's reason for the last failed call on this thread (errno, GetLastError), as text.
std::string SystemReason();
std::string SystemReason(int error);

// The whole file, at most LIMIT bytes; a longer file is malformed. WHY names the file and the
// reason on failure ("Cannot open …/vendor: No such file or directory").
std::optional<std::string> ReadTextFile(const Sysroot& sysroot, const std::string& path, Refusal& why,
                                        std::size_t limit = 4096);

// "0x1a2b" (lower or upper case digits), nothing else around it.
std::optional<std::uint64_t> ParseHex(std::string_view token);
// Decimal digits only.
std::optional<std::uint64_t> ParseDecimal(std::string_view token);

// A file holding one number and a line feed, as sysfs writes "vendor" ("0x109e\n") or "irq".
std::optional<std::uint64_t> ReadHexFile(const Sysroot& sysroot, const std::string& path, Refusal& why);
std::optional<std::uint64_t> ReadDecimalFile(const Sysroot& sysroot, const std::string& path, Refusal& why);

}  // namespace mx::driver
