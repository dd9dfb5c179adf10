// SPDX-License-Identifier: MIT
// The device namespace of the Windows build: CreateFileA, DeviceIoControl and CloseHandle as the
// program's code calls them (mx/device_route.h). Names registered in the process are answered
// in the process; everything else is kernel32's.
#include <map>
#include <memory>
#include <mutex>

#include "device_registry.h"

// This file calls the system's own functions.
#undef CreateFileA
#undef DeviceIoControl
#undef CloseHandle

namespace mx::kernel {
namespace {

// A channel's handle is the address of its entry: heap addresses lie above the first 64 KiB,
// where the system's handle values are, so the two kinds never meet.
struct ChannelEntry {
  std::unique_ptr<DeviceChannel> channel;
};

struct ChannelTable {
  std::mutex mutex;
  std::map<HANDLE, std::shared_ptr<ChannelEntry>> channels;
};

ChannelTable& Channels() {
  static ChannelTable* channels = new ChannelTable;  // outlives every static destructor that closes
  return *channels;
}

std::shared_ptr<ChannelEntry> FindChannel(HANDLE handle) {
  ChannelTable& table = Channels();
  std::lock_guard lock(table.mutex);
  auto it = table.channels.find(handle);
  return it != table.channels.end() ? it->second : nullptr;
}

}  // namespace
}  // namespace mx::kernel

using namespace mx::kernel;

HANDLE WINAPI MxRoutedCreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                  DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  std::shared_ptr<Device> device = FindDevice(lpFileName);
  if (device == nullptr) {
    return ::CreateFileA(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                         dwFlagsAndAttributes, hTemplateFile);
  }
  ChannelOpenRequest request{dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes};
  auto entry = std::make_shared<ChannelEntry>();
  entry->channel = device->OpenChannel(request);
  if (entry->channel == nullptr) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = entry.get();
  ChannelTable& table = Channels();
  std::lock_guard lock(table.mutex);
  table.channels.emplace(handle, std::move(entry));
  CountChannelOpened();
  return handle;
}

// A call on one channel may run while another thread closes it (a wait pending while the
// interrupt is disabled): the entry stays alive until the call returns.
BOOL WINAPI MxRoutedDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                    LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                    LPOVERLAPPED lpOverlapped) {
  std::shared_ptr<ChannelEntry> entry = FindChannel(hDevice);
  if (entry == nullptr) {
    return ::DeviceIoControl(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize,
                             lpBytesReturned, lpOverlapped);
  }
  // The device answers in the record it was given, as the Linux channel does.
  if (lpBytesReturned != nullptr) *lpBytesReturned = 0;
  return entry->channel->Control(dwIoControlCode, lpInBuffer, nInBufferSize);
}

BOOL WINAPI MxRoutedCloseHandle(HANDLE hObject) {
  std::shared_ptr<ChannelEntry> entry;
  {
    ChannelTable& table = Channels();
    std::lock_guard lock(table.mutex);
    auto it = table.channels.find(hObject);
    if (it == table.channels.end()) return ::CloseHandle(hObject);
    entry = std::move(it->second);
    table.channels.erase(it);
  }
  CountChannelClosed();
  return TRUE;  // the channel is released when the last call on it has returned
}
