// SPDX-License-Identifier: MIT
// The device namespace of the Windows build: CreateFileA, DeviceIoControl and CloseHandle as the
// program's code calls them (mx/device_route.h). Names registered in the process are answered
// in the process; everything else is kernel32's.
#include "mx/device_namespace.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

// This file calls the system's own functions.
#undef CreateFileA
#undef DeviceIoControl
#undef CloseHandle

namespace mx::kernel {
namespace {

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  }
};

// A channel's handle is the address of its entry: heap addresses lie above the first 64 KiB,
// where the system's handle values are, so the two kinds never meet.
struct ChannelEntry {
  std::unique_ptr<DeviceChannel> channel;
};

struct Namespace {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Device>, CaseInsensitiveLess> devices;
  std::map<HANDLE, std::shared_ptr<ChannelEntry>> channels;
};

Namespace& Devices() {
  static Namespace* devices = new Namespace;  // devices register during static initialisation
  return *devices;
}

std::atomic<int> g_openChannels{0};

// "\\.\NAME" names a device; any other form names none.
bool DeviceNameOf(LPCSTR path, std::string& name) {
  if (path == nullptr) return false;
  std::string_view text(path);
  constexpr std::string_view prefix = "\\\\.\\";
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return false;
  name.assign(text.substr(prefix.size()));
  return true;
}

std::shared_ptr<Device> FindDevice(LPCSTR path) {
  std::string name;
  if (!DeviceNameOf(path, name)) return nullptr;
  Namespace& ns = Devices();
  std::lock_guard lock(ns.mutex);
  auto it = ns.devices.find(name);
  return it != ns.devices.end() ? it->second : nullptr;
}

std::shared_ptr<ChannelEntry> FindChannel(HANDLE handle) {
  Namespace& ns = Devices();
  std::lock_guard lock(ns.mutex);
  auto it = ns.channels.find(handle);
  return it != ns.channels.end() ? it->second : nullptr;
}

}  // namespace

void RegisterDevice(std::string_view name, std::shared_ptr<Device> device) {
  Namespace& ns = Devices();
  std::lock_guard lock(ns.mutex);
  ns.devices[std::string(name)] = std::move(device);
}

void UnregisterDevice(std::string_view name) {
  Namespace& ns = Devices();
  std::lock_guard lock(ns.mutex);
  ns.devices.erase(std::string(name));
}

int OpenChannelCount() { return g_openChannels.load(); }

}  // namespace mx::kernel

using namespace mx::kernel;

HANDLE WINAPI MxRoutedCreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                  DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  std::shared_ptr<Device> device = FindDevice(lpFileName);
  if (device == nullptr) {
    return ::CreateFileA(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                         dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
  }
  ChannelOpenRequest request{dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes};
  auto entry = std::make_shared<ChannelEntry>();
  entry->channel = device->OpenChannel(request);
  if (entry->channel == nullptr) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = entry.get();
  Namespace& ns = Devices();
  std::lock_guard lock(ns.mutex);
  ns.channels.emplace(handle, std::move(entry));
  ++g_openChannels;
  return handle;
}

// A call on one channel may run while another thread closes it (a wait pending while the
// interrupt is disabled): the entry stays alive until the call returns.
BOOL WINAPI MxRoutedDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                                    DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize,
                                    LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) {
  std::shared_ptr<ChannelEntry> entry = FindChannel(hDevice);
  if (entry == nullptr) {
    return ::DeviceIoControl(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                             nOutBufferSize, lpBytesReturned, lpOverlapped);
  }
  // The device answers in the record it was given, as the Linux channel does.
  if (lpBytesReturned != nullptr) *lpBytesReturned = 0;
  return entry->channel->Control(dwIoControlCode, lpInBuffer, nInBufferSize);
}

BOOL WINAPI MxRoutedCloseHandle(HANDLE hObject) {
  std::shared_ptr<ChannelEntry> entry;
  {
    Namespace& ns = Devices();
    std::lock_guard lock(ns.mutex);
    auto it = ns.channels.find(hObject);
    if (it == ns.channels.end()) return ::CloseHandle(hObject);
    entry = std::move(it->second);
    ns.channels.erase(it);
  }
  --g_openChannels;
  return TRUE;  // the channel is released when the last call on it has returned
}
