// SPDX-License-Identifier: MIT
// A card's interrupt device as the interrupt service waits on it: a UIO character device, or a
// virtual card's FIFO, which gives the card's running interrupt count (4 bytes, native order)
// at each interrupt. Linux reads it without blocking and polls it beside an eventfd; Windows
// keeps one overlapped read pending and waits on its event beside a stop event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/refusal.h"
#include "driver/sysroot.h"

namespace mx::driver {

class InterruptDevice {
 public:
  // NODE of the tree opened for reading and writing; null, with WHY naming it, when it cannot
  // be opened or is neither a character device nor a FIFO.
  static std::unique_ptr<InterruptDevice> Open(const Sysroot& sysroot, const std::string& node, Refusal& why);
  virtual ~InterruptDevice() = default;

  // A real UIO device: reads give exactly one count, and writes mask (0) and unmask (1) the
  // interrupt line. A FIFO has no such control.
  virtual bool characterDevice() const = 0;
  // What is there to read now, at most SIZE bytes: the count of bytes, 0 when nothing is, -1
  // when the device failed. Called by one thread at a time.
  virtual std::int64_t ReadNow(unsigned char* buffer, std::size_t size) = 0;
  virtual void WriteControl(std::uint32_t value) = 0;
  // Blocks, without spinning, until there may be something to read or Wake was called. False
  // when the device failed (which, after Wake, is only the stop). Several threads may wait at
  // once.
  virtual bool WaitReadable() = 0;
  // Ends every wait, now and from now on; from any thread.
  virtual void Wake() = 0;
};

}  // namespace mx::driver
