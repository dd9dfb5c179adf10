// SPDX-License-Identifier: MIT
// Transfers: the commands of DRV_CODE_TRANSFER and of an interrupt's command list.
#pragma once

#include <cstdint>

#include "btdrv/drv_records.h"
#include "driver/tree_handle.h"

namespace mx::driver {

// What a transfer may touch: the ranges registered by one channel, or by one card.
class TransferRanges {
 public:
  virtual ~TransferRanges() = default;
  // The mapped bytes behind [address, address + span) of one memory range, or null.
  virtual volatile unsigned char* MemoryAt(std::uint64_t address, std::uint64_t span) const = 0;
  // The resourceN file and the offset in it behind [port, port + span) of one I/O range.
  virtual bool IoAt(std::uint64_t port, std::uint64_t span, const TreeHandle*& file, std::uint64_t& offset) const = 0;
};

// Performs one command. Whatever lies outside every range, an unknown command code or a missing
// buffer does nothing and gives false. An I/O read the system refuses gives all ones, as a PCI
// read of an absent device does.
bool PerformTransfer(const TransferRanges& ranges, const DRV_TRANSFER_CMD& command);

}  // namespace mx::driver
