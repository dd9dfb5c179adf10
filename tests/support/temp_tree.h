// SPDX-License-Identifier: MIT
// A temporary directory that removes itself, for virtual card trees.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mx::testing {

// Gives a test a directory of its own and points MUXAPHON_SYSROOT at a root, each undone by a
// destructor. A ScopedSysroot declared after its TempDir restores the variable before the
// directory is removed.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "muxaphon-test-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure the path stays empty and the destructor
    // removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Sets MUXAPHON_SYSROOT for the life of the object.
class ScopedSysroot {
 public:
  explicit ScopedSysroot(const std::string& root) {
    // Copied before setenv, which may invalidate the pointer; m_had tells an empty old value from
    // an unset one.
    if (const char* old = std::getenv("MUXAPHON_SYSROOT")) m_old = old, m_had = true;
    ::setenv("MUXAPHON_SYSROOT", root.c_str(), 1);
  }
  ~ScopedSysroot() {
    if (m_had) {
      ::setenv("MUXAPHON_SYSROOT", m_old.c_str(), 1);
    } else {
      ::unsetenv("MUXAPHON_SYSROOT");
    }
  }
  ScopedSysroot(const ScopedSysroot&) = delete;
  ScopedSysroot& operator=(const ScopedSysroot&) = delete;

 private:
  std::string m_old;
  bool m_had = false;
};

}  // namespace mx::testing
