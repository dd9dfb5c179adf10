// SPDX-License-Identifier: MIT
// The interrupt device on Linux: read without blocking, polled beside an eventfd that Wake
// signals once for good.
#include "interrupt_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "driver/sysfs_file.h"
#include "mx/posix/retry.h"
#include "mx/posix/unique_fd.h"

namespace mx::driver {
namespace {

// Pairs an open interrupt device with an eventfd, so that a thread blocked on the device can also
// be released by hand. WaitReadable sleeps on both descriptors; ReadNow then takes what the device
// has, and returns at once when there is nothing. Nothing here reads the eventfd back, so after
// Wake each later wait returns immediately.
class LinuxInterruptDevice final : public InterruptDevice {
 public:
  LinuxInterruptDevice(posix::UniqueFd device, bool character, posix::UniqueFd wakeup)
      : m_device(std::move(device)), m_character(character), m_wakeup(std::move(wakeup)) {}

  bool characterDevice() const override { return m_character; }

  std::int64_t ReadNow(unsigned char* buffer, std::size_t size) override {
    const ssize_t got = posix::RetryOnInterrupt([&] { return ::read(m_device.get(), buffer, size); });
    // The device was opened with O_NONBLOCK, so EAGAIN only means that nothing is pending: it
    // counts as zero bytes, and -1 is kept for real failures.
    if (got < 0) return errno == EAGAIN ? 0 : -1;
    return got;
  }

  void WriteControl(std::uint32_t value) override {
    posix::RetryOnInterrupt([&] { return ::write(m_device.get(), &value, sizeof value); });
  }

  bool WaitReadable() override {
    pollfd fds[2] = {{m_device.get(), POLLIN, 0}, {m_wakeup.get(), POLLIN, 0}};
    // A signal ends the wait as true, with revents still zero. True therefore promises no data,
    // and the caller must be ready for ReadNow to give 0.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    return (fds[0].revents & (POLLERR | POLLNVAL)) == 0;
  }

  void Wake() override {
    const std::uint64_t one = 1;
    posix::RetryOnInterrupt([&] { return ::write(m_wakeup.get(), &one, sizeof one); });
  }

 private:
  posix::UniqueFd m_device;
  bool m_character;
  posix::UniqueFd m_wakeup;  // eventfd
};

}  // namespace

std::unique_ptr<InterruptDevice> InterruptDevice::Open(const Sysroot& sysroot, const std::string& node, Refusal& why) {
  TreeFileInfo info;
  posix::UniqueFd device =
      OpenTreeFile(sysroot, node, TreeAccess::ReadWrite, TreeFileKind::InterruptDevice, why, &info);
  if (!device.valid()) return nullptr;
  // Non-blocking, so that a write to a full counter would fail rather than hold up Wake.
  posix::UniqueFd wakeup(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeup.valid()) {
    why = "Cannot make an eventfd: " + SystemReason();
    return nullptr;
  }
  return std::make_unique<LinuxInterruptDevice>(std::move(device), info.characterDevice, std::move(wakeup));
}

}  // namespace mx::driver
