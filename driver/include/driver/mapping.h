// A shared mapping of a file that unmaps itself.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <string>
#include <utility>

namespace mx::driver {

class Mapping {
 public:
  Mapping() = default;
  ~Mapping() { Reset(); }
  Mapping(Mapping&& other) noexcept
      : m_address(std::exchange(other.m_address, nullptr)), m_length(std::exchange(other.m_length, 0)) {}
  Mapping& operator=(Mapping&& other) noexcept {
    if (this != &other) {
      Reset();
      m_address = std::exchange(other.m_address, nullptr);
      m_length = std::exchange(other.m_length, 0);
    }
    return *this;
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // Maps LENGTH bytes of FD from offset 0, MAP_SHARED, so stores reach the file (or the card).
  // An invalid mapping on failure, with the system's reason in WHY naming PATH.
  static Mapping MapShared(int fd, std::size_t length, int protection, const std::string& path,
                           std::string& why);

  bool valid() const { return m_address != nullptr; }
  volatile unsigned char* bytes() const { return static_cast<volatile unsigned char*>(m_address); }
  std::size_t length() const { return m_length; }

 private:
  void Reset() {
    if (m_address != nullptr) ::munmap(m_address, m_length);
    m_address = nullptr;
    m_length = 0;
  }
  void* m_address = nullptr;
  std::size_t m_length = 0;
};

}  // namespace mx::driver
