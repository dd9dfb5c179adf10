// SPDX-License-Identifier: MIT
// Shared views of a card's region files on Windows (CreateFileMapping, MapViewOfFile). Windows
// itself refuses to shorten a file that has a view; under Wine the Linux side of a virtual card
// can, and a touch of the lost pages then raises an exception. A vectored exception handler
// watches every view made here, as the Linux build's SIGBUS handler watches its mappings.
#include <windows.h>

#include <cstdint>

#include "driver/mapping.h"
#include "driver/tree_io.h"
#include "mapping_watch.h"

namespace mx::driver {
namespace {

LONG CALLBACK OnInPageError(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  // Windows reports a page of a file that can no longer be read as an in-page error; Wine, on
  // the SIGBUS beneath, as an access violation. Inside a watched view either means the file
  // shrank: the views are mapped for reading and writing, so no other fault can happen there.
  const bool fault =
      record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR || record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
  if (!fault || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  WatchedRange* range = WatchedRangeHolding(static_cast<std::uintptr_t>(record->ExceptionInformation[1]));
  if (range == nullptr || range->gone.load(std::memory_order_acquire)) return EXCEPTION_CONTINUE_SEARCH;
  const std::uintptr_t begin = range->begin.load(std::memory_order_acquire);
  const std::uintptr_t end = range->end.load(std::memory_order_acquire);
  // The view goes, and private pages of all ones take its place at the same address.
  auto* base = reinterpret_cast<void*>(begin);
  if (!::UnmapViewOfFile(base)) return EXCEPTION_CONTINUE_SEARCH;
  void* replaced = ::VirtualAlloc(base, end - begin, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (replaced != base) return EXCEPTION_CONTINUE_SEARCH;
  auto* words = static_cast<volatile std::uint32_t*>(replaced);
  for (std::size_t i = 0; i < (end - begin) / sizeof(std::uint32_t); ++i) words[i] = ~std::uint32_t{0};
  range->gone.store(true, std::memory_order_release);
  return EXCEPTION_CONTINUE_EXECUTION;  // the access is made again, on the new pages
}

std::size_t PageSize() {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  return system.dwPageSize;
}

}  // namespace

Mapping Mapping::MapShared(const TreeHandle& file, std::size_t length, const std::string& path, Refusal& why) {
  Mapping mapping;
  if (length == 0) {
    why = "Cannot map " + path + ": the region is empty";
    return mapping;
  }
  [[maybe_unused]] static const bool installed = ::AddVectoredExceptionHandler(1, OnInPageError) != nullptr;
  // A section of the file as long as it is (a longer one would make the file longer), of which
  // the region's bytes are viewed.
  Win32Handle section(::CreateFileMappingA(file.get(), nullptr, PAGE_READWRITE, 0, 0, nullptr));
  void* address =
      section.valid() ? ::MapViewOfFile(section.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, length) : nullptr;
  if (address == nullptr) {
    const DWORD error = ::GetLastError();
    why = {"Cannot map " + path + ": " + SystemReason(static_cast<int>(error)), path, static_cast<int>(error)};
    return mapping;
  }
  const int watch = WatchRange(address, length, PageSize());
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

bool Mapping::gone() const { return m_watch >= 0 && g_watchedRanges[m_watch].gone.load(std::memory_order_acquire); }

void Mapping::Reset() {
  if (m_address != nullptr) {
    const bool replaced = gone();
    UnwatchRange(m_watch);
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
