// SPDX-License-Identifier: MIT
// Starting a program from a test: its stdin, stdout and stderr are pipes, it is stopped by its
// pid, and its exit status is collected. Header-only; used by the driver and tool tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "spawn_to_files.h"

namespace mx::testing {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // Starts ARGS[0] with the caller's environment, the variables in EXTRA ("NAME=value" each) put
  // in place of any of the same name.
  explicit ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argText(args);
    const std::vector<char*> argv = mx::test::NullTerminated(argText);
    std::map<std::string, std::string> set;
    for (const std::string& e : extraEnv) {
      const std::size_t eq = e.find('=');
      set[e.substr(0, eq)] = eq == std::string::npos ? "" : e.substr(eq + 1);
    }
    std::vector<std::string> env = mx::test::EnvironmentWith(set, {});
    const std::vector<char*> envp = mx::test::NullTerminated(env);
    if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
  }
  ~ChildProcess() {
    if (m_pid > 0 && !m_reaped) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
    for (int fd : {m_in, m_out, m_err}) {
      if (fd >= 0) ::close(fd);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  // One line of its stdout, without the line feed; empty at end of file.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(m_out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void CloseStdin() {
    if (m_in >= 0) ::close(m_in);
    m_in = -1;
  }
  void Kill(int signal) { ::kill(m_pid, signal); }

  // Reads stdout and stderr to their end, then collects the exit status.
  ProgramResult Finish() {
    CloseStdin();
    ProgramResult result;
    std::vector<pollfd> fds = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
          fds[i].fd = -1;
          --open;
        } else {
          (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
        }
      }
    }
    result.exitCode = Wait();
    return result;
  }

  int Wait() {
    if (m_reaped) return m_exitCode;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exitCode;
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1, m_err = -1;
  bool m_reaped = false;
  int m_exitCode = -1;
};

inline ProgramResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
  ChildProcess child(args, extraEnv);
  if (!child.started()) return {};
  return child.Finish();
}

}  // namespace mx::testing
