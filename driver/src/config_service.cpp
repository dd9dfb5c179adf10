#include "config_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "driver/pci_scan.h"
#include "mx/posix/retry.h"
#include "mx/posix/unique_fd.h"

namespace mx::driver {

bool AccessConfigSpace(const Sysroot& sysroot, const DRV_CONFIG_REC& record) {
  if (record.pBuffer == nullptr || record.dwBytes != 4) return false;
  const bool read = record.fIsRead != 0;
  if (read) *record.pBuffer = 0xffffffffu;

  std::optional<PciAddress> address = AddressOf(record.pciSlot);
  if (!address) return false;
  const std::string path = sysroot.DeviceDir(FormatPciAddress(*address)) + "/config";
  posix::UniqueFd fd(::open(path.c_str(), (read ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
  if (!fd.valid()) return false;
  // A short config file has no such register; a write must not extend it. (A read past its end
  // comes back short, so only a write needs the size.)
  if (!read) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) < std::uint64_t{record.dwOffset} + 4) {
      return false;
    }
  }

  const auto offset = static_cast<off_t>(record.dwOffset);
  std::uint32_t value = read ? 0 : *record.pBuffer;
  const ssize_t done = posix::RetryOnInterrupt(
      [&] { return read ? ::pread(fd.get(), &value, 4, offset) : ::pwrite(fd.get(), &value, 4, offset); });
  if (done != 4) return false;
  if (read) *record.pBuffer = value;
  return true;
}

}  // namespace mx::driver
