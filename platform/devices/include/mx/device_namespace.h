// SPDX-License-Identifier: MIT
// The process's device namespace: what answers CreateFileA("\\.\NAME") and DeviceIoControl.
// Linux answers every device from it; on Windows a name it does not hold goes to the system.
// The program's own code never sees it.
#pragma once

#include <memory>
#include <string_view>

#include <windows.h>

namespace mx::kernel {

// What CreateFileA was asked for, so that a device can check (or a test can see) it.
struct ChannelOpenRequest {
  DWORD desiredAccess = 0;
  DWORD shareMode = 0;
  DWORD creationDisposition = 0;
  DWORD flagsAndAttributes = 0;
};

// One open channel. Destroying it is CloseHandle: it releases everything the channel held.
class DeviceChannel {
 public:
  virtual ~DeviceChannel() = default;
  // One DeviceIoControl: the device reads the record and answers in place. Calls may come from
  // several threads at once (a wait pending on one thread while another disables it).
  virtual BOOL Control(DWORD code, void* record, DWORD size) = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  // A new channel, or null to refuse the open (CreateFileA gives INVALID_HANDLE_VALUE).
  virtual std::unique_ptr<DeviceChannel> OpenChannel(const ChannelOpenRequest& request) = 0;
};

// Registers a device under NAME (compared without regard to case, as Windows compares device
// names), replacing any device of that name. Channels already open stay with the old device.
void RegisterDevice(std::string_view name, std::shared_ptr<Device> device);
void UnregisterDevice(std::string_view name);

// Number of channel handles open in this process (tests check that nothing is left open).
int OpenChannelCount();

}  // namespace mx::kernel
