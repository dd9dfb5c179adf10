// SPDX-License-Identifier: MIT
// Shared mappings on Linux (mmap), watched by a SIGBUS handler chained to any earlier one.
#include "driver/mapping.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "driver/tree_io.h"
#include "mapping_watch.h"

namespace mx::driver {
namespace {

struct sigaction g_previous {};

// What the handler there was before would have done with a SIGBUS that is not ours.
void PassOn(int signal, siginfo_t* info, void* context) {
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
    return;
  }
  // The default action: a fault re-raises when the access is made again on return; a SIGBUS
  // sent by a process is raised again here, to be delivered once the handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(SIGBUS, &fallback, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(SIGBUS);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const auto at = info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
  if (WatchedRange* range = WatchedRangeHolding(at)) {
    const std::uintptr_t begin = range->begin.load(std::memory_order_acquire);
    const std::uintptr_t end = range->end.load(std::memory_order_acquire);
    void* replaced = ::mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (replaced != MAP_FAILED) {
      auto* words = static_cast<volatile std::uint64_t*>(replaced);
      for (std::size_t i = 0; i < (end - begin) / sizeof(std::uint64_t); ++i) words[i] = ~std::uint64_t{0};
      range->gone.store(true, std::memory_order_release);
      errno = savedErrno;
      return;  // the access is made again, on the new pages
    }
  }
  errno = savedErrno;
  PassOn(signal, info, context);
}

void InstallHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

Mapping Mapping::MapShared(const TreeHandle& file, std::size_t length, const std::string& path, Refusal& why) {
  return MapShared(file.get(), length, PROT_READ | PROT_WRITE, path, why);
}

Mapping Mapping::MapShared(int fd, std::size_t length, int protection, const std::string& path, Refusal& why) {
  Mapping mapping;
  if (length == 0) {
    why = "Cannot map " + path + ": the region is empty";
    return mapping;
  }
  // A static's guard rather than call_once: it costs no system call once the handler is in.
  [[maybe_unused]] static const bool installed = (InstallHandler(), true);
  void* address = ::mmap(nullptr, length, protection, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) {
    const int error = errno;
    why = {"Cannot map " + path + ": " + SystemReason(error), path, error};
    return mapping;
  }
  const int watch = WatchRange(address, length, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  if (watch < 0) {
    ::munmap(address, length);
    why = "Cannot map " + path + ": more than " + std::to_string(kWatchedRanges) + " mappings at once";
    return mapping;
  }
  mapping.m_address = address;
  mapping.m_length = length;
  mapping.m_watch = watch;
  return mapping;
}

bool Mapping::gone() const { return m_watch >= 0 && g_watchedRanges[m_watch].gone.load(std::memory_order_acquire); }

void Mapping::Reset() {
  if (m_address != nullptr) {
    if (m_watch >= 0) UnwatchRange(m_watch);
    ::munmap(m_address, m_length);
  }
  m_address = nullptr;
  m_length = 0;
  m_watch = -1;
}

}  // namespace mx::driver
