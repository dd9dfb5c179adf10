// SPDX-License-Identifier: MIT
// Temporary directories, whole-file helpers and child processes for the kernel tests.
#pragma once

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace mx::test {

#if defined(_WIN32)
// A fresh directory under the system's temporary directory, removed at the end. The profile
// functions take Windows paths, so the path is one (backslashes).
class TempDir {
 public:
  TempDir() {
    static int serial = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      auto candidate = base / ("mx-kernel-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serial));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        m_path = candidate.string();
        break;
      }
      if (error) {
        ADD_FAILURE() << "cannot create a temporary directory " << candidate.string() << ": " << error.message();
        break;
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

 private:
  std::string m_path;
};
#else
// A fresh directory under the test temp dir, removed (whatever its modes) at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "mx-kernel-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory";
    m_path = pattern;
    chmod(m_path.c_str(), 0755);  // an unprivileged child must reach it
  }
  ~TempDir() {
    std::error_code ignored;
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
      chmod(entry.path().c_str(), 0755);
    }
    chmod(m_path.c_str(), 0755);
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};
#endif

#if !defined(_WIN32)
// Sets an environment variable for one scope (tests never reach the real home).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
    else unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};
#endif

// The bytes of a regular file; nullopt for anything else (a fifo would block the stream).
inline std::optional<std::string> ReadFile(const std::string& path) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

#if !defined(_WIN32)
// A child's exit status once it ends; -1 when it did not exit normally, and -2 (with the child
// killed) when it still ran at the deadline, so a stuck child fails its test instead of
// waiting for ctest's timeout.
inline int WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t reaped = waitpid(child, &status, WNOHANG);
    if (reaped == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (reaped < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

inline constexpr std::chrono::seconds kChildDeadline{60};

// Runs body in a forked child and returns its exit status (-1 when it did not exit normally,
// -2 when it was still running after a minute).
inline int RunInChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  if (child < 0) return -1;
  return WaitUntil(child, std::chrono::steady_clock::now() + kChildDeadline);
}

// As RunInChild, but as an ordinary user, so that file modes bind even when the tests run as root.
inline int RunUnprivileged(const std::function<int()>& body) {
  return RunInChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
    return body();
  });
}
#endif

}  // namespace mx::test
