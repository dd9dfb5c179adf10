// SPDX-License-Identifier: MIT
// CreateFileA, DeviceIoControl and CloseHandle over the device namespace.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include "handle_table.h"
#include "mx/device_namespace.h"
#include "mx/win_device.h"

namespace mx::kernel {
namespace {

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  }
};

struct Namespace {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Device>, CaseInsensitiveLess> devices;
};

Namespace& Devices() {
  static Namespace* devices = new Namespace;  // devices register during static initialisation
  return *devices;
}

std::atomic<int> g_openChannels{0};

class ChannelObject final : public KernelObject {
 public:
  explicit ChannelObject(std::unique_ptr<DeviceChannel> channel) : m_channel(std::move(channel)) {
    ++g_openChannels;
  }
  ~ChannelObject() override {
    m_channel.reset();
    --g_openChannels;
  }
  DeviceChannel& channel() { return *m_channel; }

 private:
  std::unique_ptr<DeviceChannel> m_channel;
};

// "\\.\NAME" names a device; any other form names none.
bool DeviceNameOf(LPCSTR path, std::string& name) {
  if (path == nullptr) return false;
  std::string_view text(path);
  constexpr std::string_view prefix = "\\\\.\\";
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return false;
  name.assign(text.substr(prefix.size()));
  return true;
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

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE /*hTemplateFile*/) {
  std::string name;
  if (!DeviceNameOf(lpFileName, name)) return INVALID_HANDLE_VALUE;
  std::shared_ptr<Device> device;
  {
    Namespace& ns = Devices();
    std::lock_guard lock(ns.mutex);
    auto it = ns.devices.find(name);
    if (it == ns.devices.end()) return INVALID_HANDLE_VALUE;
    device = it->second;
  }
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
