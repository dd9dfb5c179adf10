// SPDX-License-Identifier: MIT
// Test support for runs on a virtual card tree: a temporary directory, the programs run as
// child processes with a controlled environment, and the registers of the virtual cards read
// and written through their resource0 files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "card_lock.h"

namespace mx::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

struct ProcessResult {
  int exitStatus = -1;  // valid when the process exited
  int termSignal = 0;   // non-zero when a signal ended it
  std::string out;
  std::string err;
};

// Runs PROGRAM with ARGV (argv[0] included). The child gets this process's environment with the
// variables in UNSET removed and those in SET put in.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& set, const std::vector<std::string>& unset);

// The cards of a virtual sysroot: device directories in the order the driver lists them.
class VirtualCards {
 public:
  explicit VirtualCards(std::filesystem::path sysroot) : m_sysroot(std::move(sysroot)) {}

  std::vector<std::filesystem::path> Devices() const;
  std::uint32_t ReadReg(std::size_t card, std::uint32_t offset) const;
  void WriteReg(std::size_t card, std::uint32_t offset, std::uint32_t value) const;
  // Presets the three registers the program uses: input format, GPIO data, GPIO output enable.
  void SetRegs(std::size_t card, std::uint32_t inputFormat, std::uint32_t gpioData, std::uint32_t gpioOutEnable) const;
  // The file the card's lock is taken on (resource0).
  std::filesystem::path LockFileOf(std::size_t card) const;
  // The PCI device id from the card's device file ("0x036e").
  std::string DeviceIdOf(std::size_t card) const;
  // Index of the first card with that device id.
  std::optional<std::size_t> FindCard(const std::string& deviceId) const;

 private:
  std::filesystem::path m_sysroot;
};

using mx::testing::CardLock;

// Whether another open file description could take the card's lock right now.
bool IsLockFree(const std::filesystem::path& lockFile);

std::optional<std::string> ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

}  // namespace mx::test
