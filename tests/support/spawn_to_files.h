// SPDX-License-Identifier: MIT
// Starting a program from a test: the environment and argument arrays it gets, and a start with
// its output in files, for tests that read the output once the program has ended or while it
// runs. Header-only; child_process.h builds on it for programs on pipes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace mx::test {

// This process's environment ("NAME=value" each) with the variables in UNSET removed and those
// in SET put in.
inline std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& set,
                                                const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (set.count(name) != 0 || std::find(unset.begin(), unset.end(), name) != unset.end()) continue;
    env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

// The null-terminated array of pointers into TEXTS that argv and envp want; TEXTS must outlive it.
inline std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts PROGRAM with ARGV (argv[0] included) and EnvironmentWith(SET, UNSET); stdin is
// /dev/null, stdout and stderr go to the files OUT_PATH and ERR_PATH (created or truncated).
// The child's pid, or -1 with errno saying why it could not start.
inline pid_t SpawnToFiles(const std::string& program, std::vector<std::string> argv,
                          const std::map<std::string, std::string>& set, const std::vector<std::string>& unset,
                          const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> env = EnvironmentWith(set, unset);
  const std::vector<char*> envp = NullTerminated(env);
  const std::vector<char*> args = NullTerminated(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

}  // namespace mx::test
