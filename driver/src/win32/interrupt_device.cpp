// SPDX-License-Identifier: MIT
// The interrupt device on Windows: opened for overlapped use, with one read kept pending; a
// wait is on that read's event beside a stop event, and the read is cancelled when the device
// closes. (Under Wine the virtual card's FIFO is a pipe to kernel32.)
#include <windows.h>

#include <cstring>
#include <mutex>

#include "interrupt_device.h"
#include "win32_open.h"

namespace mx::driver {
namespace {

class Win32InterruptDevice final : public InterruptDevice {
 public:
  Win32InterruptDevice(Win32Handle device, bool character, Win32Handle readDone, Win32Handle stop)
      : m_device(std::move(device)), m_character(character), m_readDone(std::move(readDone)), m_stop(std::move(stop)) {
    m_read.hEvent = m_readDone.get();
  }

  ~Win32InterruptDevice() override {
    if (m_pending) {
      ::CancelIoEx(m_device.get(), &m_read);
      DWORD got = 0;
      ::GetOverlappedResult(m_device.get(), &m_read, &got, TRUE);  // the buffer is ours until it ends
    }
  }

  bool characterDevice() const override { return m_character; }

  std::int64_t ReadNow(unsigned char* buffer, std::size_t size) override {
    if (size > sizeof m_buffer) size = sizeof m_buffer;
    DWORD got = 0;
    if (m_pending) {
      if (!::GetOverlappedResult(m_device.get(), &m_read, &got, FALSE)) {
        return ::GetLastError() == ERROR_IO_INCOMPLETE ? 0 : -1;
      }
      m_pending = false;
      return Deliver(buffer, size, got);
    }
    ::ResetEvent(m_readDone.get());
    if (::ReadFile(m_device.get(), m_buffer, static_cast<DWORD>(size), &got, &m_read)) {
      return Deliver(buffer, size, got);
    }
    if (::GetLastError() != ERROR_IO_PENDING) return -1;
    m_pending = true;
    return 0;
  }

  void WriteControl(std::uint32_t value) override {
    OVERLAPPED write{};
    write.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (write.hEvent == nullptr) return;
    DWORD done = 0;
    if (!::WriteFile(m_device.get(), &value, sizeof value, &done, &write) && ::GetLastError() == ERROR_IO_PENDING) {
      ::GetOverlappedResult(m_device.get(), &write, &done, TRUE);
    }
    ::CloseHandle(write.hEvent);
  }

  bool WaitReadable() override {
    const HANDLE events[2] = {m_readDone.get(), m_stop.get()};
    return ::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_FAILED;
  }

  void Wake() override { ::SetEvent(m_stop.get()); }

 private:
  // Every read asks for at most what the caller can take, so nothing read is left over.
  std::int64_t Deliver(unsigned char* buffer, std::size_t size, DWORD got) {
    const std::size_t moved = got < size ? got : size;
    std::memcpy(buffer, m_buffer, moved);
    return static_cast<std::int64_t>(moved);
  }

  Win32Handle m_device;
  bool m_character;
  Win32Handle m_readDone;  // manual-reset: set while a read has ended and not been taken in
  Win32Handle m_stop;      // manual-reset: set once, by Wake
  OVERLAPPED m_read{};
  bool m_pending = false;
  unsigned char m_buffer[256];
};

}  // namespace

std::unique_ptr<InterruptDevice> InterruptDevice::Open(const Sysroot& sysroot, const std::string& node, Refusal& why) {
  TreeFileInfo info;
  Win32Handle device = OpenInTree(sysroot, node, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED,
                                  TreeFileKind::InterruptDevice, why, &info);
  if (!device.valid()) return nullptr;
  Win32Handle readDone(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  Win32Handle stop(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!readDone.valid() || !stop.valid()) {
    why = "Cannot make an event for " + node + ": " + SystemReason();
    return nullptr;
  }
  return std::make_unique<Win32InterruptDevice>(std::move(device), info.characterDevice, std::move(readDone),
                                                std::move(stop));
}

}  // namespace mx::driver
