// SPDX-License-Identifier: MIT
// The card's lock taken by a test itself: an open-file-description write lock on byte 0 of the
// card's lock file, as a registered card's holder has it; or, with READER, a read lock on byte 0
// of a file opened only for reading, as any user may take on config.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace mx::testing {

class CardLock {
 public:
  explicit CardLock(const std::string& file, bool reader = false) {
    m_fd = ::open(file.c_str(), (reader ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (m_fd < 0) return;
    struct flock range {};
    range.l_type = reader ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 1;
    if (::fcntl(m_fd, F_OFD_SETLK, &range) != 0) Release();
  }
  ~CardLock() { Release(); }
  CardLock(const CardLock&) = delete;
  CardLock& operator=(const CardLock&) = delete;

  // False when the file could not be opened or the lock was held by another.
  bool held() const { return m_fd >= 0; }
  void Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

}  // namespace mx::testing
