// SPDX-License-Identifier: MIT
// An X server of the test's own (Xvfb on a free display, chosen by the server through
// -displayfd) and the X tools the tests drive it with. Processes are stopped by their pid.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace mx::test {

struct ToolResult {
  int status = -1;
  std::string output;
};

// Runs a program found on PATH with the given arguments and collects its standard output.
inline ToolResult RunTool(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ToolResult result;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class XvfbSession {
 public:
  // SCREEN is Xvfb's "WxHxDEPTH"; a depth of 8 gives a colour-mapped (PseudoColor) screen.
  // RESOURCES, when given, become the root window's RESOURCE_MANAGER property, as xrdb leaves
  // it on a desktop ("Xft.dpi:\t192\n"); the server then keeps it when its last client goes.
  explicit XvfbSession(const std::string& screen = "1024x768x24", const std::string& resources = "") {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<const char*> argv = {"Xvfb", "-displayfd",   fd.c_str(),  "-screen",
                                     "0",    screen.c_str(), "-nolisten", "tcp"};
    if (!resources.empty()) argv.push_back("-noreset");  // a reset would clear the property
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
    if (!display_.empty() && !resources.empty() &&
        RunTool({"xprop", "-display", display_, "-root", "-format", "RESOURCE_MANAGER", "8s", "-set",
                 "RESOURCE_MANAGER", resources})
                .status != 0) {
      display_.clear();  // the test would not run on the desktop it asks for
    }
  }
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;
  ~XvfbSession() { Stop(); }

  // Ends the server (by its pid) under whatever is connected to it.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // ":N", or empty when the server could not start (or take its resources: package x11-utils).
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace mx::test
