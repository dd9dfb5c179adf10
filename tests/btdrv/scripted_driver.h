// SPDX-License-Identifier: MIT
// A driver registered as "\\.\WINDRVR.vxd" whose answers a test sets and which records every
// channel opened, every call (code, record bytes as sent, size) and every close, in order.
//
// By default it answers like a small, well-behaved driver: version 400, the cards and resource
// list the test gave, a registration that fills in each item's grant and locks the card against
// a second registration, a configuration space, transfers, and interrupts that a test raises.
// Answer() replaces the answer to one code, for hostile or failing drivers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "btdrv/drv_records.h"
#include "mx/device_namespace.h"

namespace mx::test {

struct DriverEvent {
  enum Kind { kOpen, kCall, kClose };
  Kind kind = kCall;
  int channel = 0;                         // channels are numbered from 1 in the order they opened
  mx::kernel::ChannelOpenRequest request;  // kOpen
  DWORD code = 0;                          // kCall
  DWORD size = 0;
  std::vector<std::uint8_t> sent;  // the record's bytes as the layer sent them
  const void* record = nullptr;    // where the record lay
  std::vector<std::uint8_t> data;  // bytes a write transfer or configuration write carried

  // The sent record read as T (zero-filled where the layer sent fewer bytes).
  template <typename T>
  T SentAs() const {
    T value;
    std::memset(&value, 0, sizeof value);
    std::memcpy(&value, sent.data(), sent.size() < sizeof value ? sent.size() : sizeof value);
    return value;
  }
};

// What the registration fills into one item of the resource list.
struct ItemGrant {
  DRV_ADDRESS transAddr = 0;     // memory items
  DRV_ADDRESS userAddr = 0;      // memory items
  std::uint32_t hInterrupt = 0;  // interrupt items
};

class ScriptedDriver {
 public:
  using AnswerFn = std::function<void(void* record, DWORD size)>;

  ScriptedDriver();   // registers the driver; a second one replaces the first
  ~ScriptedDriver();  // unregisters it
  ScriptedDriver(const ScriptedDriver&) = delete;
  ScriptedDriver& operator=(const ScriptedDriver&) = delete;

  // --- The script. Set it before the calls it is meant for. ---
  void RefuseOpen(bool refuse);
  void SetVersion(DWORD version);
  void AddCard(DWORD bus, DWORD slot, DWORD function = 0);
  // Items of the card's resource list; each returns the item's index.
  DWORD AddMemoryItem(DWORD physBase, DWORD bytes, ItemGrant grant);
  DWORD AddIoItem(DWORD portBase, DWORD bytes);
  DWORD AddInterruptItem(std::uint32_t hInterrupt, DWORD notSharable = 1);
  DWORD AddItem(const DRV_RESOURCE_ITEM& item, ItemGrant grant = {});
  DRV_RESOURCE_LIST Resources() const;
  // The card handle the registration grants while the card is not locked (0 refuses every one).
  void SetCardHandle(DWORD hCard);
  void SetConfig(DWORD offset, DWORD value);
  DWORD Config(DWORD offset) const;  // 0 where nothing was set or written
  // What read transfers put into the buffer, byte k of it being byte k % 4 of this value.
  void SetReadValue(DWORD value);
  // Replaces the answer to one code. It runs under the driver's lock: it must not block or call
  // back into the driver.
  void Answer(DWORD code, AnswerFn answer);
  // Makes every call with CODE fail outright: DeviceIoControl returns FALSE, nothing is written.
  void Fail(DWORD code);

  // --- Interrupts ---
  void SetEnableOk(bool ok);
  // Makes waits fail at once, writing nothing into the record.
  void SetWaitFails(bool fails);
  // Raises COUNT interrupts; a pending or the next wait sees them.
  void RaiseInterrupts(DWORD count = 1);
  // Blocks until a wait is pending in the driver.
  void AwaitPendingWait();
  int PendingWaits() const;
  // Blocks until COUNT calls with CODE have reached the driver (ClearLog starts the count anew).
  void AwaitCall(DWORD code, std::size_t count = 1);

  // --- The record of what happened ---
  std::vector<DriverEvent> Events() const;
  std::vector<DriverEvent> Calls() const;
  std::vector<DriverEvent> CallsWith(DWORD code) const;
  std::vector<DWORD> CallCodes() const;
  int OpenCount() const;
  // What the driver holds for the layer now: registrations that lock the card (0 or 1), and
  // the memory items those registrations mapped (a user address granted).
  int HeldLocks() const;
  int HeldMappings() const;
  int CloseCount() const;
  void ClearLog();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace mx::test
