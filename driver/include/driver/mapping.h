// SPDX-License-Identifier: MIT
// A shared mapping of a file that unmaps itself.
//
// A file can shrink while it is mapped (a virtual card's resource0 truncated, a device
// removed); touching the lost pages would raise SIGBUS (under Wine, an in-page error) and kill
// the process. Every mapping made here is watched: a fault inside one replaces it with private
// pages of all ones, as a read from a removed PCI card gives (writes go nowhere), marks it gone,
// and lets the access complete. A fault anywhere else goes on to whoever handled it before, or
// ends the process as it would have.
#pragma once

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <cstddef>
#include <string>
#include <utility>

#include "driver/refusal.h"
#include "driver/tree_handle.h"

namespace mx::driver {

class Mapping {
 public:
  Mapping() = default;
  ~Mapping() { Reset(); }
  Mapping(Mapping&& other) noexcept
      : m_address(std::exchange(other.m_address, nullptr)),
        m_length(std::exchange(other.m_length, 0)),
        m_watch(std::exchange(other.m_watch, -1)) {}
  Mapping& operator=(Mapping&& other) noexcept {
    if (this != &other) {
      Reset();
      m_address = std::exchange(other.m_address, nullptr);
      m_length = std::exchange(other.m_length, 0);
      m_watch = std::exchange(other.m_watch, -1);
    }
    return *this;
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // Maps LENGTH bytes of FILE from offset 0 for reading and writing, shared, so stores reach the
  // file (or the card). An invalid mapping on failure, with the system's reason in WHY naming
  // PATH and holding its error.
  static Mapping MapShared(const TreeHandle& file, std::size_t length, const std::string& path, Refusal& why);
#if !defined(_WIN32)
  // The same with PROTECTION (PROT_READ, PROT_WRITE) of a descriptor.
  static Mapping MapShared(int fd, std::size_t length, int protection, const std::string& path, Refusal& why);
#endif

  bool valid() const { return m_address != nullptr; }
  volatile unsigned char* bytes() const { return static_cast<volatile unsigned char*>(m_address); }
  std::size_t length() const { return m_length; }
  // The file shrank under the mapping: its pages now read all ones and keep no writes.
  bool gone() const;

 private:
  void Reset();
  void* m_address = nullptr;
  std::size_t m_length = 0;
  int m_watch = -1;  // the mapping's entry in the fault handler's table
};

}  // namespace mx::driver
