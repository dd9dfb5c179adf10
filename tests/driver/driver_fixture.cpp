// SPDX-License-Identifier: MIT
#include "driver_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace mx::testing {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The result shrinks to what was read: asking for 4 bytes of a 2-byte file gives 2, and starting
// at its end gives none. If the file cannot be opened, COUNT zeros come back.
std::vector<std::uint8_t> ReadBytes(const std::string& path, std::size_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count, 0);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t got = ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    ::close(fd);
  }
  return bytes;
}

// Writes in place: the file must exist, and the bytes around the range stay as they are.
void WriteBytes(const std::string& path, std::size_t offset, const void* data, std::size_t count) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, data, count, static_cast<off_t>(offset)), static_cast<ssize_t>(count));
  ::close(fd);
}

namespace {

template <typename Visit>
void ForEachDescriptorTarget(Visit visit) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    // The listing itself holds a descriptor, which would otherwise add one to each count.
    if (std::atoi(entry->d_name) == own) continue;
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
    // An unreadable link is still visited, as an empty string, so OpenDescriptors counts it.
    visit(size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string());
  }
  ::closedir(dir);
}

}  // namespace

// The match is a plain prefix, so a deleted file still counts although its target ends in "
// (deleted)".
int OpenDescriptorsUnder(const std::string& dir) {
  int count = 0;
  ForEachDescriptorTarget([&](const std::string& target) { count += target.rfind(dir, 0) == 0 ? 1 : 0; });
  return count;
}

// The temporary channel is destroyed at the end of its statement, before the count.
int DriverTest::SettledDescriptors() {
  Channel().Scan(BT8X8_VENDOR_ID, kBt878);
  return OpenDescriptors();
}

int OpenDescriptors() {
  int count = 0;
  ForEachDescriptorTarget([&](const std::string&) { ++count; });
  return count;
}

// Counts lines, so one file mapped twice counts twice.
int MappingsUnder(const std::string& dir) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int count = 0;
  while (std::getline(maps, line)) count += line.find(dir) != std::string::npos ? 1 : 0;
  return count;
}

}  // namespace mx::testing
