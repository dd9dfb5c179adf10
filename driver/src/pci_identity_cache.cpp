// SPDX-License-Identifier: MIT
// What earlier scans read of a devices directory, for later scans of this process.
#include <algorithm>

#include "driver/pci_scan.h"

namespace mx::driver {

std::optional<PciIdentityCache::Known> PciIdentityCache::Find(const std::string& entryPath) const {
  const std::size_t slash = entryPath.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string_view name = std::string_view(entryPath).substr(slash + 1);
  std::lock_guard lock(m_mutex);
  auto dir = m_listed.find(entryPath.substr(0, slash));
  if (dir == m_listed.end() || !dir->second.seen) return std::nullopt;
  const std::vector<Known>& entries = dir->second.seen->entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const Known& known, std::string_view n) { return known.name < n; });
  if (it == entries.end() || it->name != name) return std::nullopt;
  return *it;
}

std::shared_ptr<const PciIdentityCache::Seen> PciIdentityCache::Check(const std::string& devicesDir,
                                                                      const DirectoryStamp& stamp, TreeHandle listed) {
  TreeHandle previous, evicted;  // closed outside the lock
  std::shared_ptr<const Seen> forgotten;
  std::lock_guard lock(m_mutex);
  if (m_listed.count(devicesDir) == 0 && m_listed.size() >= kListedDirectories) {
    // One goes (the first by path), and with it what is known of its entries, as its inode is
    // no longer held.
    auto oldest = m_listed.begin();
    evicted = std::move(oldest->second.fd);
    forgotten = std::move(oldest->second.seen);
    m_listed.erase(oldest);
  }
  Listed& last = m_listed[devicesDir];
  previous = std::exchange(last.fd, std::move(listed));
  if (previous.valid() && last.stamp == stamp) return last.seen;
  last.stamp = stamp;
  if (!forgotten) forgotten = std::move(last.seen);
  last.seen.reset();
  return nullptr;
}

void PciIdentityCache::Store(const std::string& devicesDir, const DirectoryStamp& stamp,
                             std::shared_ptr<const Seen> seen) {
  std::lock_guard lock(m_mutex);
  auto it = m_listed.find(devicesDir);
  if (it == m_listed.end() || it->second.stamp != stamp) return;
  std::swap(it->second.seen, seen);  // the old one is freed outside the lock
}

}  // namespace mx::driver
