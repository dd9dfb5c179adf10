// SPDX-License-Identifier: MIT
// The table of mappings a fault handler watches (SIGBUS on Linux, an in-page error on Windows).
// The handler reads it while any thread may add or remove an entry, so it is a fixed array of
// atomics: no allocation, no lock. An entry is live while both ends are non-zero.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mx::driver {

struct WatchedRange {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> gone{false};
};

inline constexpr int kWatchedRanges = 64;
extern WatchedRange g_watchedRanges[kWatchedRanges];

// Enters [ADDRESS, ADDRESS + LENGTH rounded up to PAGESIZE); its index, or -1 when the table is full.
int WatchRange(void* address, std::size_t length, std::size_t pageSize);
// Takes the entry out first: the range may be handed to another mapping once it is released.
void UnwatchRange(int index);
// The live entry whose range holds AT; null when none does. Safe in a fault handler.
WatchedRange* WatchedRangeHolding(std::uintptr_t at);

}  // namespace mx::driver
