// SPDX-License-Identifier: MIT
// The last scan of a process, for the next to take when its devices directory has not changed.
#include <algorithm>

#include "driver/pci_scan.h"

namespace mx::driver {

std::optional<PciScan> LastPciScan::Find(const Listed& listed) const {
  std::lock_guard lock(m_mutex);
  if (!m_scan || !(m_listed == listed)) return std::nullopt;
  return m_scan;
}

void LastPciScan::Keep(Listed listed, TreeHandle dir, PciScan scan) {
  std::optional<PciScan> forgotten(std::move(scan));
  {
    std::lock_guard lock(m_mutex);
    std::swap(m_listed, listed);
    std::swap(m_dir, dir);
    std::swap(m_scan, forgotten);
  }
  // What was kept before goes here, outside the lock; its directory is closed with it.
}

bool LastPciScan::Found(const std::string& deviceDir) const {
  std::lock_guard lock(m_mutex);
  return m_scan && std::any_of(m_scan->devices.begin(), m_scan->devices.end(),
                               [&](const PciDevice& device) { return device.dir == deviceDir; });
}

}  // namespace mx::driver
