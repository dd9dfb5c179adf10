// SPDX-License-Identifier: MIT
// Who holds a card: the lock lines of /proc/locks matched to the config file's device and
// inode, and for open-file-description locks, which show no pid there, the lock lines of the
// processes' /proc/PID/fdinfo files. Every file is read inside the tree (see proc_file.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/sysroot.h"

namespace mx::check {

// One lock as /proc/locks and fdinfo's "lock:" lines write it:
// "1: OFDLCK ADVISORY  WRITE -1 08:01:1234 0 0", a waiter as "1: -> POSIX ...".
struct LockLine {
  std::string kind;  // POSIX, OFDLCK, FLOCK, LEASE, ...
  bool waiting = false;
  bool write = false;
  std::int64_t pid = 0;  // -1 for an open-file-description lock
  unsigned major = 0, minor = 0;
  std::uint64_t inode = 0;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;  // nothing for EOF
};

// Nothing for a line of any other form.
std::optional<LockLine> ParseLockLine(std::string_view line);

struct FileIdentity {
  unsigned major = 0, minor = 0;
  std::uint64_t inode = 0;
};
FileIdentity IdentityOf(dev_t device, ino_t inode);

struct LockHolder {
  std::int64_t pid = 0;  // 0 when it could not be found out
  std::string program;   // from /proc/PID/comm; empty when unknown
  std::string kind;      // POSIX, OFDLCK, FLOCK
  bool blocks = false;   // a lock that the card lock conflicts with (POSIX or OFD, on byte 0)
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;  // nothing for EOF
};

// What a lock that leaves the card free is, and why it does, for a note on the lock file PATH:
// "a FLOCK lock on PATH, of another kind than the card's lock, which does not wait for it", or
// "a POSIX lock on bytes 5-9 of PATH, not the card's lock on byte 0, which does not wait for it".
std::string SparedLockText(const LockHolder& holder, const std::string& path);

struct LockSearch {
  bool read = false;  // the lock list could be read
  std::vector<LockHolder> holders;
  std::vector<std::string> unknown;  // what could not be found out
  std::size_t foreignLines = 0;      // lines of /proc/locks of a form not known here
  std::string passedOver;            // saying so, when there were any
};

// The program of process PID as PROC/PID/comm names it; empty when it cannot be read.
std::string ProgramOf(const driver::Sysroot& sysroot, const std::string& proc, std::int64_t pid);

// The locks on FILE under PROC (the proc directory of SYSROOT, "/proc" on the machine).
LockSearch FindLockHolders(const driver::Sysroot& sysroot, const std::string& proc, const FileIdentity& file);

}  // namespace mx::check
