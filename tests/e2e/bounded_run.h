// SPDX-License-Identifier: MIT
// One run of a program that is ended by force once a time limit has passed, so that a hang shows
// as a failure (termSignal SIGKILL) instead of stopping the test run.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "spawn_to_files.h"
#include "vcard_fixture.h"

namespace mx::test {

// PROGRAM with ARGV in this environment plus SET, without a display; its stdout and stderr go
// to files in SCRATCH and come back in the result.
inline ProcessResult RunBounded(const std::string& program, const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& set, const std::filesystem::path& scratch,
                                std::chrono::seconds limit) {
  const std::string out = (scratch / "out").string();
  const std::string err = (scratch / "err").string();
  ProcessResult result;
  const pid_t pid = SpawnToFiles(program, argv, set, {"DISPLAY", "WAYLAND_DISPLAY"}, out, err);
  if (pid < 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  result.out = ReadFileText(out).value_or("");
  result.err = ReadFileText(err).value_or("");
  return result;
}

}  // namespace mx::test
