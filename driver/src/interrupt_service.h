// SPDX-License-Identifier: MIT
// Interrupts: one enable of a card's interrupt, from DRV_CODE_IRQ_ON to DRV_CODE_IRQ_OFF.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/refusal.h"
#include "btdrv/drv_records.h"
#include "driver/sysroot.h"
#include "driver/tree_handle.h"
#include "interrupt_device.h"
#include "registration.h"

namespace mx::driver {

// The interrupt device (a UIO character device, or a virtual card's FIFO) is opened at enable,
// so every interrupt from then on is counted, also those that come while no wait is pending:
// the next wait reports them. Each wait that returns with an interrupt performs the command
// list once and adds every interrupt since the last one to the count; those beyond the first
// are also added to the lost count (they had no wake-up of their own). The line is unmasked at
// enable and, after an interrupt, at the next wait, once the handler has seen to the device;
// both ways a UIO driver may want it.
class InterruptSession {
 public:
  // Null, with WHY, when the card has no interrupt device, its config cannot be opened for
  // reading and writing (the unmask after an interrupt needs it) or the record's commands are
  // unusable.
  static std::shared_ptr<InterruptSession> Enable(const Sysroot& sysroot, std::shared_ptr<CardRegistration> card,
                                                  const DRV_INTERRUPT_REC& record, Refusal& why);
  ~InterruptSession();

  // Blocks, without spinning, until an interrupt or Stop; then writes the counts and the stopped
  // flag into RECORD. False when the interrupt device failed (the stopped flag is not set).
  bool Wait(DRV_INTERRUPT_REC& record);

  // Switches the interrupt off and wakes every pending wait, which returns stopped. It does not
  // touch any record: the waiting thread owns the record's answer fields.
  void Stop();

 private:
  InterruptSession() = default;
  enum class Drain { Nothing, Events, Failed };
  Drain DrainEvents(std::uint32_t& newEvents);  // with m_mutex held
  void SetInterruptControl(bool on);

  std::shared_ptr<CardRegistration> m_card;  // the commands reach this card's ranges only
  std::vector<DRV_TRANSFER_CMD> m_commands;
  std::unique_ptr<InterruptDevice> m_device;  // woken once, by Stop
  TreeHandle m_config;  // the card's config, for reading and writing: INTx-disable is cleared through it
  std::string m_configPath;
  std::atomic<bool> m_stopped{false};

  std::mutex m_mutex;  // one wait at a time takes in the events, so none is reported twice
  bool m_haveBaseline = false;
  std::uint32_t m_lastEvent = 0;  // the device's count at the last interrupt taken in
  std::uint32_t m_counter = 0;
  std::uint32_t m_lost = 0;
  // The line stays masked from an interrupt until the next wait, so the handler has acknowledged
  // the device before it is unmasked; a level-triggered line would fire again at once otherwise.
  bool m_unmaskAtNextWait = false;
  unsigned char m_partial[4] = {};  // a FIFO may deliver a count in pieces
  std::size_t m_partialBytes = 0;
};

}  // namespace mx::driver
