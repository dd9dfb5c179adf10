// SPDX-License-Identifier: MIT
#include "device_registry.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

namespace mx::kernel {
namespace {

// Compares names by their lower-cased characters, so "ABC" and "abc" are equivalent and share one
// map entry.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      // The casts matter because tolower is undefined for negative values other than EOF, which a
      // signed char above 0x7f would give.
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  }
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Device>, CaseInsensitiveLess> devices;
};

Registry& Devices() {
  static Registry* devices = new Registry;  // never destroyed: outlives every static that uses it
  return *devices;
}

// Atomic because the tally changes without the registry's mutex.
std::atomic<int> g_openChannels{0};

// "\\.\NAME" names a device; any other form names none.
bool DeviceNameOf(LPCSTR path, std::string& name) {
  if (path == nullptr) return false;
  std::string_view text(path);
  constexpr std::string_view prefix = "\\\\.\\";
  // The <= also refuses the bare prefix, so a name handed on has at least one character.
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return false;
  name.assign(text.substr(prefix.size()));
  return true;
}

}  // namespace

std::shared_ptr<Device> FindDevice(LPCSTR path) {
  std::string name;
  if (!DeviceNameOf(path, name)) return nullptr;
  Registry& registry = Devices();
  std::lock_guard lock(registry.mutex);
  auto it = registry.devices.find(name);
  // The shared_ptr is copied while the lock is held, so the caller's device survives a later
  // unregistration or replacement.
  return it != registry.devices.end() ? it->second : nullptr;
}

void RegisterDevice(std::string_view name, std::shared_ptr<Device> device) {
  Registry& registry = Devices();
  std::lock_guard lock(registry.mutex);
  // If this drops a replaced device's last reference, its destructor runs under the mutex and must
  // not call back into the registry.
  registry.devices[std::string(name)] = std::move(device);
}

void UnregisterDevice(std::string_view name) {
  Registry& registry = Devices();
  std::lock_guard lock(registry.mutex);
  // Erasing an unregistered name does nothing.
  registry.devices.erase(std::string(name));
}

void CountChannelOpened() { ++g_openChannels; }
void CountChannelClosed() { --g_openChannels; }

int OpenChannelCount() { return g_openChannels.load(); }

}  // namespace mx::kernel
