/*
 * Maps a descriptor from offset 0 as shared memory; on failure the Mapping returned is still as
 * constructed and why holds the reason.
 */
#include "driver/mapping.h"

#include "driver/sysfs_file.h"

namespace mx::driver {

Mapping Mapping::MapShared(int fd, std::size_t length, int protection, const std::string& path,
                           std::string& why) {
  Mapping mapping;
  if (length == 0) {
    why = "Cannot map " + path + ": the region is empty";
    return mapping;
  }
  void* address = ::mmap(nullptr, length, protection, MAP_SHARED, fd, 0);
  // mmap signals failure with MAP_FAILED, which is not null.
  if (address == MAP_FAILED) {
    why = "Cannot map " + path + ": " + SystemReason();
    return mapping;
  }
  mapping.m_address = address;
  mapping.m_length = length;
  return mapping;
}

}  // namespace mx::driver
