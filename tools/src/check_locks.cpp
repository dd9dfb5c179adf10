// SPDX-License-Identifier: MIT
#include "check_locks.h"

#include <sys/sysmacros.h>

#include "driver/sysfs_file.h"
#include "mx/posix/digits.h"
#include "proc_file.h"
#include "mx/posix/text.h"

namespace mx::check {
namespace {

// 16 MiB for the whole lock table, 64 KiB for the fdinfo text of a single descriptor.
constexpr std::size_t kLocksFileLimit = 16u << 20;
constexpr std::size_t kFdinfoLimit = 64u << 10;

// The words are views into LINE, so they must not outlive its text.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  posix::ForEachWord(line, [&](std::string_view word) { words.push_back(word); });
  return words;
}

// The kernel prints -1 for a lock that belongs to an open file description instead of a process;
// it is let through as the only negative value. Anything above 2147483647 is refused.
std::optional<std::int64_t> ParsePid(std::string_view text) {
  if (text == "-1") return -1;
  std::optional<std::uint64_t> value = posix::ParseDigits(text, 10);
  if (!value || *value > 0x7fffffffu) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// Serves for the descriptor numbers inside fdinfo as well: both are names made of digits alone.
bool IsProcessDir(std::string_view name) { return posix::ParseDigits(name, 10).has_value(); }

// An inode number is unique only within its device, so all three numbers have to agree.
bool OnFile(const LockLine& lock, const FileIdentity& file) {
  return lock.major == file.major && lock.minor == file.minor && lock.inode == file.inode;
}

// The card lock is a write lock on byte 0: POSIX and OFD locks there conflict with it, flocks
// are of another kind and do not.
bool Blocks(const LockLine& lock) { return (lock.kind == "POSIX" || lock.kind == "OFDLCK") && lock.start == 0; }

// The processes whose fdinfo shows a lock on FILE: those that hold an open-file-description
// lock, which /proc/locks gives without a pid.
std::vector<std::int64_t> FdinfoHolders(const driver::Sysroot& sysroot, const std::string& proc,
                                        const FileIdentity& file, std::size_t& unreadable) {
  std::vector<std::int64_t> pids;
  for (const std::string& name : SortedEntries(sysroot, proc)) {
    if (!IsProcessDir(name)) continue;
    const std::string fdinfo = proc + "/" + name + "/fdinfo";
    driver::Refusal why;
    std::optional<std::vector<std::string>> entries = driver::ListTreeDirectory(sysroot, fdinfo, why);
    if (!entries) {
      // A process whose fdinfo cannot be listed does not end the search, since another may still
      // show the lock. The count lets FindLockHolders say how incomplete the answer is.
      ++unreadable;
      continue;
    }
    bool holds = false;
    for (const std::string& entry : *entries) {
      // Once one descriptor shows the lock the rest are skipped, so a process is listed once
      // however many of its descriptors share it.
      if (holds || !IsProcessDir(entry)) continue;
      std::optional<std::string> text = ReadProcText(sysroot, fdinfo + "/" + entry, why, kFdinfoLimit);
      if (!text) continue;
      posix::ForEachLine(*text, [&](std::string_view line) {
        // After the five characters of "lock:" comes a line in the form of /proc/locks, so the
        // same parser reads both.
        if (line.substr(0, 5) != "lock:") return;
        std::optional<LockLine> lock = ParseLockLine(line.substr(5));
        holds = holds || (lock && !lock->waiting && lock->kind == "OFDLCK" && OnFile(*lock, file) && Blocks(*lock));
      });
    }
    // The name passed IsProcessDir above, so this parse has a value.
    if (holds) pids.push_back(static_cast<std::int64_t>(*posix::ParseDigits(name, 10)));
  }
  return pids;
}

}  // namespace

// Meant for a holder whose lock does not block the card's: a POSIX or OFDLCK lock starting at byte
// 0 would be worded wrongly here. A POSIX lock with start 100 and end 199 reads "a POSIX lock on
// bytes 100-199 of PATH, ...".
std::string SparedLockText(const LockHolder& holder, const std::string& path) {
  if (holder.kind != "POSIX" && holder.kind != "OFDLCK") {
    return "a " + holder.kind + " lock on " + path +
           ", of another kind than the card's lock, which does not wait for it";
  }
  // An empty end means the lock runs to the end of the file, so it is tested before each
  // dereference. Start 5 with end 5 gives "byte 5", start 5 without an end "bytes 5 to the end".
  std::string bytes = holder.end && *holder.end == holder.start ? "byte " + std::to_string(holder.start)
                                                                : "bytes " + std::to_string(holder.start);
  if (!holder.end) {
    bytes += " to the end";
  } else if (*holder.end != holder.start) {
    bytes.append("-").append(std::to_string(*holder.end));
  }
  return (holder.kind == "OFDLCK" ? "an " : "a ") + holder.kind + " lock on " + bytes + " of " + path +
         ", not the card's lock on byte 0, which does not wait for it";
}

// Gives an empty string when comm cannot be read, for instance because the process ended after the
// lock table was read.
std::string ProgramOf(const driver::Sysroot& sysroot, const std::string& proc, std::int64_t pid) {
  driver::Refusal why;
  std::optional<std::string> comm = ReadProcText(sysroot, proc + "/" + std::to_string(pid) + "/comm", why, 256);
  return comm ? std::string(posix::WithoutLineEnd(*comm)) : std::string();
}

// Strict on purpose of the caller's count: a line that departs from the form gives nullopt, never
// a half-filled lock. "3: POSIX ADVISORY WRITE 812 08:02:4711 0 EOF" becomes kind POSIX, write,
// pid 812, device 8:2, inode 4711, start 0 and no end.
std::optional<LockLine> ParseLockLine(std::string_view line) {
  std::vector<std::string_view> words = Words(line);
  // "N:" [->] KIND MANDATORY|ADVISORY READ|WRITE|... PID MAJ:MIN:INODE START END
  if (words.empty() || words[0].size() < 2 || words[0].back() != ':' ||
      !posix::ParseDigits(words[0].substr(0, words[0].size() - 1), 10)) {
    return std::nullopt;
  }
  LockLine lock;
  std::size_t at = 1;
  // The arrow marks a request still waiting for the lock; it shifts the remaining words by one,
  // which AT takes up.
  if (at < words.size() && words[at] == "->") {
    lock.waiting = true;
    ++at;
  }
  // The exact count is what allows the indices up to at + 6 below without further bounds checks.
  if (words.size() != at + 7) return std::nullopt;
  lock.kind = std::string(words[at]);
  const std::string_view access = words[at + 2];
  if (access != "READ" && access != "WRITE" && access != "UNLCK" && access != "NONE") return std::nullopt;
  lock.write = access == "WRITE";
  std::optional<std::int64_t> pid = ParsePid(words[at + 3]);
  if (!pid) return std::nullopt;
  lock.pid = *pid;
  const std::string_view id = words[at + 4];
  const std::size_t first = id.find(':');
  // A missing first colon is carried over as npos, so the one test below covers both colons.
  const std::size_t second = first == std::string_view::npos ? first : id.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  // The device numbers are hexadecimal and the inode decimal: in "08:10:4711" the minor is 16.
  auto major = posix::ParseDigits(id.substr(0, first), 16);
  auto minor = posix::ParseDigits(id.substr(first + 1, second - first - 1), 16);
  auto inode = posix::ParseDigits(id.substr(second + 1), 10);
  auto start = posix::ParseDigits(words[at + 5], 10);
  // Linux device numbers have 12 bits of major and 20 of minor; the limits also keep the casts to
  // unsigned below from losing bits.
  if (!major || !minor || !inode || !start || *major > 0xfffu || *minor > 0xfffffu) return std::nullopt;
  lock.major = static_cast<unsigned>(*major);
  lock.minor = static_cast<unsigned>(*minor);
  lock.inode = *inode;
  lock.start = *start;
  // "EOF" leaves end empty, which SparedLockText words as "to the end". Any other word that is not
  // a number rejects the line.
  if (words[at + 6] != "EOF") {
    lock.end = posix::ParseDigits(words[at + 6], 10);
    if (!lock.end) return std::nullopt;
  }
  return lock;
}

// Splits the device number so that it compares with the major and minor printed in a lock line.
FileIdentity IdentityOf(dev_t device, ino_t inode) {
  return FileIdentity{::major(device), ::minor(device), static_cast<std::uint64_t>(inode)};
}

// Collects the locks on FILE, including those that do not block the card's, which carry a false
// flag. When the table cannot be read, read is left as LockSearch starts it and unknown says why,
// so an empty holder list alone does not mean a free card.
LockSearch FindLockHolders(const driver::Sysroot& sysroot, const std::string& proc, const FileIdentity& file) {
  LockSearch search;
  const std::string locksPath = proc + "/locks";
  driver::Refusal why;
  std::optional<std::string> text = ReadProcText(sysroot, locksPath, why, kLocksFileLimit);
  if (!text) {
    search.unknown.push_back("whether another process holds the card: " + why.Text());
    return search;
  }
  search.read = true;
  bool ofdWithoutPid = false;
  posix::ForEachLine(*text, [&](std::string_view line) {
    if (line.empty()) return;
    std::optional<LockLine> lock = ParseLockLine(line);
    if (!lock) {
      // Counted instead of dropped silently, so that passedOver can report that the table was not
      // fully understood.
      ++search.foreignLines;
      return;
    }
    // A waiting request holds nothing yet.
    if (lock->waiting || !OnFile(*lock, file)) return;
    if (lock->pid < 0) {
      // A blocking lock without a pid is only noted here, because naming its owner takes a walk
      // through the processes. One that does not block is recorded at once, with pid 0 for an
      // unknown owner.
      ofdWithoutPid = ofdWithoutPid || Blocks(*lock);
      if (!Blocks(*lock)) search.holders.push_back({0, {}, lock->kind, false, lock->start, lock->end});
      return;
    }
    search.holders.push_back(
        {lock->pid, ProgramOf(sysroot, proc, lock->pid), lock->kind, Blocks(*lock), lock->start, lock->end});
  });
  if (search.foreignLines > 0) {
    search.passedOver = std::to_string(search.foreignLines) + " line" + (search.foreignLines == 1 ? "" : "s") + " of " +
                        locksPath + " in a form this check does not know, passed over";
  }
  // Done once after the loop, however many such locks the table shows, as it reads the fdinfo of
  // every process it can.
  if (ofdWithoutPid) {
    std::size_t unreadable = 0;
    std::vector<std::int64_t> pids = FdinfoHolders(sysroot, proc, file, unreadable);
    // FdinfoHolders returns only pids: start 0 follows from Blocks, and the end is left empty.
    for (std::int64_t pid : pids) search.holders.push_back({pid, ProgramOf(sysroot, proc, pid), "OFDLCK", true, 0, {}});
    // The lock exists even if nobody can be named, so a blocking holder with pid 0 is still
    // recorded; without it the card would look free.
    if (pids.empty()) {
      search.holders.push_back({0, {}, "OFDLCK", true, 0, {}});
      search.unknown.push_back(
          "which process holds the card's lock: " + locksPath + " shows it without a pid, and no readable " + proc +
          "/PID/fdinfo names it" +
          (unreadable > 0 ? " (" + std::to_string(unreadable) + " processes could not be looked into; as root they can)"
                          : ""));
    }
  }
  return search;
}

}  // namespace mx::check
