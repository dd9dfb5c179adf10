// SPDX-License-Identifier: MIT
// What both device namespaces share: the devices registered by name and the tally behind
// OpenChannelCount. Each build keeps its own channel handles and its own CreateFileA,
// DeviceIoControl and CloseHandle around them.
#pragma once

#include <memory>

#include "mx/device_namespace.h"

namespace mx::kernel {

// The device registered under NAME for a path "\\.\NAME"; null for any other form of path and
// for a name no device holds.
std::shared_ptr<Device> FindDevice(LPCSTR path);

// Kept by each build as its channel handles come and go.
void CountChannelOpened();
void CountChannelClosed();

}  // namespace mx::kernel
