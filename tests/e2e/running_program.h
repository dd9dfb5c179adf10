// SPDX-License-Identifier: MIT
// A program running in the background while a test drives it, with its output in files. It
// is stopped by its pid if it is still running when the test lets go of it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mx::test {

class RunningProgram {
 public:
  // Starts PROGRAM with ARGV (argv[0] included) and this process's environment, the variables
  // in UNSET removed and those in SET put in. stdout and stderr go to files in OUTPUT_DIR.
  RunningProgram(const std::string& program, const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& set, const std::vector<std::string>& unset,
                 const std::filesystem::path& outputDir);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Waits up to SECONDS for the program to end; its exit status, or nullopt when it is still
  // running or a signal ended it.
  std::optional<int> Wait(int seconds);
  bool Running();
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::filesystem::path err_;
};

// Polls CONDITION until it holds or SECONDS pass; whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, int seconds);

}  // namespace mx::test

#include <chrono>
#include <thread>

template <typename Condition>
bool mx::test::WaitUntil(Condition condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}
