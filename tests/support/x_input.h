// SPDX-License-Identifier: MIT
// Finding the program's windows and typing into them with xdotool, for the tests that drive the
// real dialog under their own X server (x_session.h).
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "x_session.h"

namespace mx::test {

inline constexpr int kXPatience = 30;  // seconds to wait for the program to react

inline std::string TrimLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The id of the visible window whose name matches, or "" when none appears in time.
inline std::string FindWindow(const std::string& name) {
  return TrimLineEnd(
      RunTool({"timeout", std::to_string(kXPatience), "xdotool", "search", "--sync", "--onlyvisible", "--name", name})
          .output);
}

inline bool WindowGone(const std::string& name) {
  return RunTool({"xdotool", "search", "--onlyvisible", "--name", name}).output.empty();
}

inline void Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"xdotool", "key", "--delay", "40"};
  args.insert(args.end(), keys.begin(), keys.end());
  EXPECT_EQ(RunTool(args).status, 0);
}

}  // namespace mx::test
