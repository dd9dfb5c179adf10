// SPDX-License-Identifier: MIT
// Why the driver service refused a step: one value that travels from where the refusal happens
// to the one place that reports it (ReportRefusal), as pciutils hands every message to its
// warning hook. It carries the file, the system's error and what the user can do about it.
#pragma once

#include <string>
#include <utility>

namespace mx::driver {

struct Refusal {
  Refusal() = default;
  // From where a step fails: a reason alone converts, so a refusal that names no system error reads as one.
  Refusal(std::string what, std::string path = std::string(), int systemError = 0)
      : reason(std::move(what)), file(std::move(path)), error(systemError) {}
  Refusal(const char* what) : reason(what) {}

  std::string reason;  // what was refused, naming the file and the system's words
  std::string file;    // the file refused, as the tree names it; empty when the step names none
  int error = 0;       // the system's error (errno, GetLastError); 0 when refused for kind, size or content
  std::string remedy;  // what the user can do, each piece beginning with "; "

  bool refused() const { return !reason.empty(); }
  // As the user reads it: "Cannot open …/config: Permission denied; run as root".
  std::string Text() const { return reason + remedy; }
  // Adds OTHER on a line of its own, as a card's list of items it lacks reads.
  void Add(const Refusal& other);
};

// The one place a refusal is reported: the debug channel (MUXAPHON_DEBUG on Linux, the
// system's debug output on Windows), where the card access layer's own message follows it.
void ReportRefusal(const Refusal& refusal);

}  // namespace mx::driver
