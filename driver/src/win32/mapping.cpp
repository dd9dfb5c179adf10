// SPDX-License-Identifier: MIT
// Shared views of a card's region files on Windows (CreateFileMapping, MapViewOfFile). Windows
// itself refuses to shorten a file that has a view; under Wine the Linux side of a virtual card
// can, and a touch of the lost pages then raises an in-page error. A vectored exception handler
// watches every view made here, as the Linux build's SIGBUS handler watches its mappings.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "driver/mapping.h"
#include "driver/tree_io.h"
#include "tree_error.h"

namespace mx::driver {
namespace {

// Read by the handler while any thread may add or remove an entry: a fixed array of atomics.
struct WatchedRange {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> gone{false};
};

constexpr int kWatchedRanges = 64;
WatchedRange g_ranges[kWatchedRanges];

LONG CALLBACK OnInPageError(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const auto at = static_cast<std::uintptr_t>(record->ExceptionInformation[1]);
  for (WatchedRange& range : g_ranges) {
    const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = range.end.load(std::memory_order_acquire);
    if (begin == 0 || end == 0 || at < begin || at >= end || range.gone.load(std::memory_order_acquire)) continue;
    // The view goes, and private pages of all ones take its place at the same address.
    auto* base = reinterpret_cast<void*>(begin);
    if (!::UnmapViewOfFile(base)) break;
    void* replaced = ::VirtualAlloc(base, end - begin, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (replaced != base) break;
    auto* words = static_cast<volatile std::uint32_t*>(replaced);
    for (std::size_t i = 0; i < (end - begin) / sizeof(std::uint32_t); ++i) words[i] = ~std::uint32_t{0};
    range.gone.store(true, std::memory_order_release);
    return EXCEPTION_CONTINUE_EXECUTION;  // the access is made again, on the new pages
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

std::size_t PageRounded(std::size_t length) {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  return (length + page - 1) / page * page;
}

int Watch(void* address, std::size_t length) {
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  for (int i = 0; i < kWatchedRanges; ++i) {
    std::uintptr_t free = 0;
    if (!g_ranges[i].begin.compare_exchange_strong(free, begin, std::memory_order_acq_rel)) continue;
    g_ranges[i].gone.store(false, std::memory_order_relaxed);
    g_ranges[i].end.store(begin + PageRounded(length), std::memory_order_release);
    return i;
  }
  return -1;
}

}  // namespace

Mapping Mapping::MapShared(const TreeHandle& file, std::size_t length, const std::string& path, std::string& why) {
  Mapping mapping;
  if (length == 0) {
    why = "Cannot map " + path + ": the region is empty";
    return mapping;
  }
  [[maybe_unused]] static const bool installed = ::AddVectoredExceptionHandler(1, OnInPageError) != nullptr;
  // A section of the file as long as it is (a longer one would make the file longer), of which
  // the region's bytes are viewed.
  Win32Handle section(::CreateFileMappingA(file.get(), nullptr, PAGE_READWRITE, 0, 0, nullptr));
  void* address = section.valid() ? ::MapViewOfFile(section.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, length)
                                  : nullptr;
  if (address == nullptr) {
    const DWORD error = ::GetLastError();
    NoteTreeError(static_cast<int>(error));
    why = "Cannot map " + path + ": " + SystemReason(static_cast<int>(error));
    return mapping;
  }
  const int watch = Watch(address, length);
  if (watch < 0) {
    ::UnmapViewOfFile(address);
    why = "Cannot map " + path + ": more than " + std::to_string(kWatchedRanges) + " mappings at once";
    return mapping;
  }
  mapping.m_address = address;
  mapping.m_length = length;
  mapping.m_watch = watch;
  return mapping;  // the view keeps the section alive
}

bool Mapping::gone() const { return m_watch >= 0 && g_ranges[m_watch].gone.load(std::memory_order_acquire); }

void Mapping::Reset() {
  if (m_address != nullptr) {
    const bool replaced = gone();
    // Out of the table first: the range may be handed to another mapping once released.
    g_ranges[m_watch].end.store(0, std::memory_order_release);
    g_ranges[m_watch].begin.store(0, std::memory_order_release);
    if (replaced) {
      ::VirtualFree(m_address, 0, MEM_RELEASE);
    } else {
      ::UnmapViewOfFile(m_address);
    }
  }
  m_address = nullptr;
  m_length = 0;
  m_watch = -1;
}

}  // namespace mx::driver
