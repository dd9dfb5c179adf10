#include "running_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

extern char** environ;

namespace mx::test {

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& set, const std::vector<std::string>& unset,
                               const std::filesystem::path& outputDir)
    : err_(outputDir / "stderr") {
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (set.count(name) != 0 || std::find(unset.begin(), unset.end(), name) != unset.end()) continue;
    envText.push_back(entry);
  }
  for (const auto& [name, value] : set) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText(argv);
  std::vector<char*> args;
  for (std::string& arg : argText) args.push_back(arg.data());
  args.push_back(nullptr);

  const std::string outPath = (outputDir / "stdout").string();
  const std::string errPath = err_.string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
  if (Running()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool RunningProgram::Running() {
  if (pid_ <= 0 || reaped_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::optional<int> RunningProgram::Wait(int seconds) {
  WaitUntil([this] { return !Running(); }, seconds);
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
