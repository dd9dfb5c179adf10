// SPDX-License-Identifier: MIT
#include "vcard_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "spawn_to_files.h"

namespace mx::test {
namespace fs = std::filesystem;

namespace {

// Gives the tests a scratch directory, a way to run a program to its end with its output captured,
// and access to registers kept in plain files. VirtualCards holds only the sysroot path: its calls
// list the device directories afresh, so a card index is a position in the sorted list at that
// moment, and an index past the end throws std::out_of_range. Fail turns a failed system call into
// a std::runtime_error with errno's text.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

fs::path ResourceOf(const fs::path& device) { return device / "resource0"; }

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the X characters in place, so the pattern must be writable and holds the real
  // directory name afterwards.
  std::string pattern = (fs::temp_directory_path() / "muxaphon-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing; an exception leaving a
  // destructor would end the test program.
  fs::remove_all(m_path, ec);
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& set, const std::vector<std::string>& unset) {
  // Output goes to files because it is read only after the child has ended; a pipe that nobody
  // empties could fill up and block the child for good. The directory goes away on return, so both
  // files are read before that.
  TempDir capture;
  const std::string outPath = (capture.path() / "out").string();
  const std::string errPath = (capture.path() / "err").string();
  const pid_t pid = SpawnToFiles(program, argv, set, unset, outPath, errPath);
  if (pid < 0) Fail("posix_spawn " + program);
  int status = 0;
  // A signal can interrupt the wait with EINTR while the child is still unreaped, so wait again.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) Fail("waitpid");

  ProcessResult result;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  result.out = ReadFileText(outPath).value_or("");
  result.err = ReadFileText(errPath).value_or("");
  return result;
}

std::vector<fs::path> VirtualCards::Devices() const {
  std::vector<fs::path> devices;
  for (const fs::directory_entry& entry : fs::directory_iterator(m_sysroot / "sys/bus/pci/devices"))
    devices.push_back(entry.path());
  // directory_iterator promises no order; sorting keeps an index on the same card from call to
  // call.
  std::sort(devices.begin(), devices.end());
  return devices;
}

std::uint32_t VirtualCards::ReadReg(std::size_t card, std::uint32_t offset) const {
  const fs::path resource = ResourceOf(Devices().at(card));
  const int fd = open(resource.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open " + resource.string());
  unsigned char bytes[4] = {};
  const ssize_t got = pread(fd, bytes, sizeof bytes, static_cast<off_t>(offset));
  close(fd);
  if (got != 4) Fail("pread " + resource.string());
  // The lowest byte comes first in the file, whatever the host's byte order: 78 56 34 12 reads as
  // 0x12345678.
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void VirtualCards::WriteReg(std::size_t card, std::uint32_t offset, std::uint32_t value) const {
  const fs::path resource = ResourceOf(Devices().at(card));
  // Without O_TRUNC the other registers in the file keep their values.
  const int fd = open(resource.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) Fail("open " + resource.string());
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  const ssize_t put = pwrite(fd, bytes, sizeof bytes, static_cast<off_t>(offset));
  close(fd);
  if (put != 4) Fail("pwrite " + resource.string());
}

void VirtualCards::SetRegs(std::size_t card, std::uint32_t inputFormat, std::uint32_t gpioData,
                           std::uint32_t gpioOutEnable) const {
  WriteReg(card, 0x004, inputFormat);
  WriteReg(card, 0x200, gpioData);
  WriteReg(card, 0x118, gpioOutEnable);
}

fs::path VirtualCards::LockFileOf(std::size_t card) const { return Devices().at(card) / "resource0"; }

std::string VirtualCards::DeviceIdOf(std::size_t card) const {
  std::string id = ReadFileText(Devices().at(card) / "device").value_or("");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

std::optional<std::size_t> VirtualCards::FindCard(const std::string& deviceId) const {
  const std::size_t count = Devices().size();
  for (std::size_t card = 0; card < count; ++card)
    if (DeviceIdOf(card) == deviceId) return card;
  return std::nullopt;
}

// The CardLock is a temporary that ends with this statement, so the answer holds only for that
// moment.
bool IsLockFree(const fs::path& lockFile) { return CardLock(lockFile.string()).held(); }

std::optional<std::string> ReadFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file inserts nothing and gives an empty string; nullopt is kept for a file that
  // cannot be opened.
  text << in.rdbuf();
  return text.str();
}

void WriteFileText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace mx::test
