// SPDX-License-Identifier: MIT
#include "mapping_watch.h"

namespace mx::driver {

WatchedRange g_watchedRanges[kWatchedRanges];

int WatchRange(void* address, std::size_t length, std::size_t pageSize) {
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  // Whole pages are watched: 5000 bytes with 4096-byte pages give 8192.
  const std::size_t rounded = (length + pageSize - 1) / pageSize * pageSize;
  for (int i = 0; i < kWatchedRanges; ++i) {
    std::uintptr_t free = 0;
    // Swapping begin from 0 claims the slot, so two threads adding ranges cannot take the same
    // one.
    if (!g_watchedRanges[i].begin.compare_exchange_strong(free, begin, std::memory_order_acq_rel)) continue;
    g_watchedRanges[i].gone.store(false, std::memory_order_relaxed);
    // Stored last: until end is non-zero the lookup skips this entry, so gone is already reset
    // when it goes live.
    g_watchedRanges[i].end.store(begin + rounded, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnwatchRange(int index) {
  // Clearing end kills the entry; clearing begin then frees the slot for WatchRange.
  g_watchedRanges[index].end.store(0, std::memory_order_release);
  g_watchedRanges[index].begin.store(0, std::memory_order_release);
}

WatchedRange* WatchedRangeHolding(std::uintptr_t at) {
  for (WatchedRange& range : g_watchedRanges) {
    const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = range.end.load(std::memory_order_acquire);
    if (begin != 0 && end != 0 && at >= begin && at < end) return &range;
  }
  return nullptr;
}

}  // namespace mx::driver
