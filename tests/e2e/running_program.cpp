// SPDX-License-Identifier: MIT
#include "running_program.h"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "spawn_to_files.h"

namespace mx::test {

// Starts a program with its output sent to files, so that a test can poll it, wait for it and read
// its errors meanwhile. Running reaps the child and keeps the status that Wait decodes; the
// destructor terminates a child still running.
RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& set, const std::vector<std::string>& unset,
                               const std::filesystem::path& outputDir)
    : err_(outputDir / "stderr") {
  pid_ = SpawnToFiles(program, argv, set, unset, (outputDir / "stdout").string(), err_.string());
}

RunningProgram::~RunningProgram() {
  if (Running()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool RunningProgram::Running() {
  if (pid_ <= 0 || reaped_) return false;
  // Only one waitpid can collect the child, so reaped_ remembers it.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::optional<int> RunningProgram::Wait(int seconds) {
  WaitUntil([this] { return !Running(); }, seconds);
  // A timeout and a death by signal both give an empty result.
  if (!reaped_ || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

std::string RunningProgram::Stderr() const {
  std::ifstream in(err_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace mx::test
