// SPDX-License-Identifier: MIT
// CreateFileA, DeviceIoControl and CloseHandle over the device namespace. A channel's handle
// comes from the process's handle table, which threads share.
#include <memory>

#include "device_registry.h"
#include "handle_table.h"
#include "mx/win_device.h"

namespace mx::kernel {
namespace {

// Counted until the last call on the channel has returned, not only until its handle is closed.
class ChannelObject final : public KernelObject {
 public:
  explicit ChannelObject(std::unique_ptr<DeviceChannel> channel) : m_channel(std::move(channel)) {
    CountChannelOpened();
  }
  ~ChannelObject() override {
    m_channel.reset();
    CountChannelClosed();
  }
  DeviceChannel& channel() { return *m_channel; }

 private:
  std::unique_ptr<DeviceChannel> m_channel;
};

}  // namespace
}  // namespace mx::kernel

using namespace mx::kernel;

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE /*hTemplateFile*/) {
  std::shared_ptr<Device> device = FindDevice(lpFileName);
  if (device == nullptr) return INVALID_HANDLE_VALUE;
  ChannelOpenRequest request{dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes};
  std::unique_ptr<DeviceChannel> channel = device->OpenChannel(request);
  if (!channel) return INVALID_HANDLE_VALUE;
  return InsertHandle(std::make_shared<ChannelObject>(std::move(channel)));
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID /*lpOutBuffer*/, DWORD /*nOutBufferSize*/, LPDWORD lpBytesReturned,
                     LPOVERLAPPED /*lpOverlapped*/) {
  if (lpBytesReturned != nullptr) *lpBytesReturned = 0;
  std::shared_ptr<ChannelObject> channel = LookupHandleAs<ChannelObject>(hDevice);
  if (!channel) return FALSE;
  return channel->channel().Control(dwIoControlCode, lpInBuffer, nInBufferSize);
}

BOOL CloseHandle(HANDLE hObject) { return RemoveHandle(hObject) ? TRUE : FALSE; }
