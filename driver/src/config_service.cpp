// SPDX-License-Identifier: MIT
#include "config_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "driver/pci_scan.h"
#include "driver/sysfs_file.h"
#include "mx/posix/retry.h"
#include "mx/posix/unique_fd.h"

namespace mx::driver {

bool AccessConfigSpace(const Sysroot& sysroot, const DRV_CONFIG_REC& record, std::string& why, int heldConfig) {
  if (record.pBuffer == nullptr || record.dwBytes != 4) {
    why = "configuration access without a buffer or of other than 4 bytes";
    return false;
  }
  const bool read = record.fIsRead != 0;
  if (read) *record.pBuffer = 0xffffffffu;

  std::optional<PciAddress> address = AddressOf(record.pciSlot);
  if (!address) {
    why = "configuration access to a location no device directory can have";
    return false;
  }
  const std::string path = sysroot.DeviceDir(FormatPciAddress(*address)) + "/config";
  posix::UniqueFd opened;
  struct stat info {};
  if (heldConfig < 0) {
    opened = OpenTreeFile(sysroot, path, read ? O_RDONLY : O_WRONLY, TreeFileKind::Attribute, why, info);
    if (!opened.valid()) return false;
  } else if (!read && ::fstat(heldConfig, &info) != 0) {
    info.st_size = 0;
  }
  const int fd = heldConfig < 0 ? opened.get() : heldConfig;
  // A short config file has no such register; a write must not extend it. (A read past its end
  // comes back short, so only a write needs the size.)
  if (!read && static_cast<std::uint64_t>(info.st_size) < std::uint64_t{record.dwOffset} + 4) {
    why = path + ": no register at " + std::to_string(record.dwOffset) + " to write";
    return false;
  }

  const auto offset = static_cast<off_t>(record.dwOffset);
  std::uint32_t value = read ? 0 : *record.pBuffer;
  const ssize_t done = posix::RetryOnInterrupt(
      [&] { return read ? ::pread(fd, &value, 4, offset) : ::pwrite(fd, &value, 4, offset); });
  if (done != 4) {
    why = "Cannot " + std::string(read ? "read" : "write") + " 4 bytes at " + std::to_string(record.dwOffset) + " of " +
          path + ": " + (done < 0 ? SystemReason() : std::string("past its end"));
    return false;
  }
  if (read) *record.pBuffer = value;
  return true;
}

}  // namespace mx::driver
