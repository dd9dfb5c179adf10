// SPDX-License-Identifier: MIT
// The interrupt service: enable, the wait thread and its handler calls, disable, and close with
// the interrupt on, against a scripted driver whose waits block until the test raises an
// interrupt or the interrupt is switched off.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "card_fixture.h"

namespace mx::test {
namespace {

constexpr DWORD kPortBase = 0xD000;

// What the handlers saw. Handlers are plain functions, so their record is global.
struct HandlerLog {
  // Guards every field below. Handlers run on the wait thread while the test reads from its own.
  std::mutex mutex;
  // Signalled after each recorded call and each change of a gate flag. Waiters share it, so each
  // one tests its own condition.
  std::condition_variable changed;
  std::vector<BTDRV_INT_RESULT> results;
  std::vector<std::thread::id> threads;
  std::vector<BTDRV_HANDLE> handles;
  int otherCalls = 0;
  // GatedHandler sets gateEntered and the test sets gateOpen, which lets a test hold a handler in
  // the middle of its run.
  bool gateEntered = false;
  bool gateOpen = false;

  // The log outlives each test, so the fixture empties it before the card is opened, when no wait
  // thread can be writing to it.
  void Reset() {
    std::lock_guard lock(mutex);
    results.clear();
    threads.clear();
    handles.clear();
    otherCalls = 0;
    gateEntered = false;
    gateOpen = false;
  }
  // Stores a copy of the result, so the log does not depend on what the handler's pointer refers
  // to after the handler returns.
  void Record(BTDRV_HANDLE h, const BTDRV_INT_RESULT& r) {
    std::lock_guard lock(mutex);
    results.push_back(r);
    threads.push_back(std::this_thread::get_id());
    handles.push_back(h);
    changed.notify_all();
  }
  // Counts calls since Reset, not since the previous wait: a test that has seen one call passes 2
  // to wait for the next. There is no time limit.
  void AwaitCalls(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this, n] { return results.size() >= n; });
  }
  // Returns a copy, so the caller can go through the results without holding the mutex.
  std::vector<BTDRV_INT_RESULT> Results() {
    std::lock_guard lock(mutex);
    return results;
  }
};

HandlerLog g_log;

void RecordingHandler(BTDRV_HANDLE h, BTDRV_INT_RESULT* r) { g_log.Record(h, *r); }

void OtherHandler(BTDRV_HANDLE, BTDRV_INT_RESULT*) {
  std::lock_guard lock(g_log.mutex);
  ++g_log.otherCalls;
}

// Holds until the test opens the gate, then writes to the card's I/O space, so the driver's
// log shows when the handler finished.
void GatedHandler(BTDRV_HANDLE h, BTDRV_INT_RESULT* r) {
  {
    // The lock must end with this block, because Record below takes the same mutex and std::mutex
    // is not recursive. While blocked, the wait releases it, so the test can open the gate.
    std::unique_lock lock(g_log.mutex);
    g_log.gateEntered = true;
    g_log.changed.notify_all();
    g_log.changed.wait(lock, [] { return g_log.gateOpen; });
  }
  // Space 1 is an I/O space, so this write reaches the driver as a transfer call. A write to
  // memory space 0 would leave no trace in the log.
  BTDRV_WriteDword(h, 1, 0, r->dwCounter);
  g_log.Record(h, *r);
}

// The standard card with an I/O space 1 besides memory space 0, opened with the interrupt.
class LayerInterruptTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    g_log.Reset();
    AddStandardCard();
    // Bit 0 of a PCI base address register marks an I/O range, so the register reads 0xD001 for a
    // range at 0xD000.
    driver.SetConfig(0x14, kPortBase | 1u);
    driver.AddIoItem(kPortBase, 0x20);
    ASSERT_TRUE(Open(BTDRV_OPEN_USE_INT));
    // Drops the calls made by open, so a test finds its own first call at index 0.
    driver.ClearLog();
  }
  void TearDown() override {
    if (handle != nullptr) BTDRV_Close(handle);
    CardTest::TearDown();
  }

  // Closes the handle here, so that the test can look at what close did.
  void CloseNow() {
    BTDRV_Close(handle);
    // A null handle tells TearDown that the card is already closed.
    handle = nullptr;
  }
};

// The command list enable handed the driver: one write of the value 0 by CODE to PORT.
void ExpectOneZeroWrite(const DriverEvent& on, DWORD code, DRV_ADDRESS port) {
  // The size is asserted first because the copy below reads a whole command. A failed assertion
  // returns only from this helper, not from the test that called it.
  ASSERT_EQ(on.data.size(), sizeof(DRV_TRANSFER_CMD));
  DRV_TRANSFER_CMD cmd;
  std::memcpy(&cmd, on.data.data(), sizeof cmd);
  EXPECT_EQ(cmd.cmdTrans, code);
  EXPECT_EQ(cmd.dwPort, port);
  EXPECT_EQ(cmd.dwBytes, 0u);
  EXPECT_EQ(cmd.fAutoinc, 0u);
  EXPECT_EQ(cmd.dwOptions, 0u);
  EXPECT_EQ(cmd.Data, DRV_ADDRESS{0});
}

TEST_F(LayerInterruptTest, EnableHandsTheDriverTheCommandForMemorySpaceZero) {
  // Enable adds option 2 to what is already set: 0x10 becomes 0x12.
  handle->Int.dwOptions = 0x10;  // option bits other than 2 are kept
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), TRUE);
  EXPECT_EQ(BTDRV_InterruptEnabled(handle), TRUE);

  const DriverEvent on = driver.CallsWith(DRV_CODE_IRQ_ON).at(0);
  EXPECT_EQ(driver.Calls().at(0).code, DRV_CODE_IRQ_ON);
  EXPECT_EQ(on.size, sizeof(DRV_INTERRUPT_REC));
  // The driver gets the record inside the handle, and that record points to a command also inside
  // the handle. Both therefore stay at a fixed address while a wait is pending.
  EXPECT_EQ(on.record, &handle->Int);
  const auto rec = on.SentAs<DRV_INTERRUPT_REC>();
  EXPECT_EQ(rec.hInterrupt, kIntHandle);
  EXPECT_EQ(rec.dwOptions, 0x12u);
  EXPECT_EQ(rec.dwCmds, 1u);
  EXPECT_EQ(rec.Cmd, &handle->IntCmd);

  // The command carries the transfer address from the memory grant, not the user address through
  // which the program reaches the registers.
  ExpectOneZeroWrite(on, 35, kTransAddr);

  BTDRV_DisableInterrupt(handle);
  EXPECT_EQ(BTDRV_InterruptEnabled(handle), FALSE);
  EXPECT_EQ(handle->hThread, nullptr);
}

// Uses its own driver instead of the fixture, because register 0x10 has to hold an I/O range here.
TEST(LayerInterruptCommandTest, IoSpaceZeroGetsThePortWriteAtItsBase) {
  ScriptedDriver driver;
  driver.AddCard(0, 3);
  driver.SetConfig(0x10, kPortBase | 1u);
  driver.AddIoItem(kPortBase, 0x100);
  driver.AddInterruptItem(kIntHandle);
  BTDRV_HANDLE h = nullptr;
  ASSERT_TRUE(BTDRV_Open(&h, kVendor, kDevice, 0, BTDRV_OPEN_USE_INT));
  ASSERT_EQ(BTDRV_EnableInterrupt(h, RecordingHandler), TRUE);
  const DriverEvent on = driver.CallsWith(DRV_CODE_IRQ_ON).at(0);
  // The port is the item's address 0xD000, without the flag bit that the register value 0xD001
  // carries.
  ExpectOneZeroWrite(on, 15, kPortBase);
  BTDRV_Close(h);
}

TEST(LayerInterruptRefusedTest, WithoutUseIntOrWithoutSpaceZeroEnableMakesNoDriverCall) {
  ScriptedDriver driver;
  driver.AddCard(0, 3);
  driver.SetConfig(0x14, kMemBase);  // the only space is number 1
  driver.AddMemoryItem(kMemBase, kMemBytes, ItemGrant{kTransAddr, 0x1000, 0});
  driver.AddInterruptItem(kIntHandle);
  // The first round lacks both the interrupt option and space 0. The second asks for the
  // interrupt, so only the missing space 0 can cause the refusal.
  for (DWORD options : {0u, BTDRV_OPEN_USE_INT}) {
    SCOPED_TRACE(options);
    BTDRV_HANDLE h = nullptr;
    ASSERT_TRUE(BTDRV_Open(&h, kVendor, kDevice, 0, options));
    driver.ClearLog();
    EXPECT_EQ(BTDRV_EnableInterrupt(h, RecordingHandler), FALSE);
    EXPECT_EQ(BTDRV_InterruptEnabled(h), FALSE);
    EXPECT_TRUE(driver.Calls().empty());
    BTDRV_Close(h);
    // Close switches off only an interrupt that was switched on.
    EXPECT_TRUE(driver.CallsWith(DRV_CODE_IRQ_OFF).empty());
  }
  EXPECT_EQ(BTDRV_EnableInterrupt(nullptr, RecordingHandler), FALSE);
  EXPECT_EQ(BTDRV_InterruptEnabled(nullptr), FALSE);
  BTDRV_DisableInterrupt(nullptr);
}

TEST_F(LayerInterruptTest, HandlerRunsOnTheWaitThreadWithTheDriversCounts) {
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), TRUE);
  driver.RaiseInterrupts(1);
  // Waiting here keeps the two deliveries apart; otherwise both raises could be reported by a
  // single wait.
  g_log.AwaitCalls(1);
  driver.RaiseInterrupts(2);
  g_log.AwaitCalls(2);
  // Disable comes before the lock below, since it waits for the wait thread and a handler on that
  // thread may need the log's mutex.
  BTDRV_DisableInterrupt(handle);

  std::lock_guard lock(g_log.mutex);
  ASSERT_EQ(g_log.results.size(), 2u);
  EXPECT_EQ(g_log.results[0].dwCounter, 1u);
  // The counter is a running total: 1, then 1 + 2 = 3. Two interrupts raised together give one
  // handler call, and dwLost stays 0.
  EXPECT_EQ(g_log.results[1].dwCounter, 3u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(g_log.results[k].dwLost, 0u);
    EXPECT_EQ(g_log.results[k].fStopped, 0u);
    EXPECT_EQ(g_log.handles[k], handle);
    EXPECT_NE(g_log.threads[k], std::this_thread::get_id());
    EXPECT_EQ(g_log.threads[k], g_log.threads[0]);
  }
}

TEST_F(LayerInterruptTest, SecondEnableWhileOnChangesNothing) {
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), TRUE);
  // Lets the wait thread reach its blocking call first. Otherwise that call could land after
  // ClearLog and make the log look as if the second enable had called the driver.
  driver.AwaitPendingWait();
  driver.ClearLog();
  const HANDLE thread = handle->hThread;
  EXPECT_EQ(BTDRV_EnableInterrupt(handle, OtherHandler), FALSE);
  EXPECT_TRUE(driver.Calls().empty());
  EXPECT_EQ(handle->hThread, thread);
  // An interrupt after the refused enable shows that the first handler is still the one installed.
  driver.RaiseInterrupts(1);
  g_log.AwaitCalls(1);
  BTDRV_DisableInterrupt(handle);
  std::lock_guard lock(g_log.mutex);
  EXPECT_EQ(g_log.otherCalls, 0);
}

TEST_F(LayerInterruptTest, RefusedEnableStartsNoThreadAndCloseSendsNoDisable) {
  driver.SetEnableOk(false);
  EXPECT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), FALSE);
  EXPECT_EQ(BTDRV_InterruptEnabled(handle), FALSE);
  EXPECT_EQ(handle->pfnIntHandler, nullptr);
  EXPECT_EQ(driver.CallCodes(), std::vector<DWORD>{DRV_CODE_IRQ_ON});
  CloseNow();
  // The log was not cleared in between, so the list covers enable and close together and shows
  // that no switch-off was sent.
  EXPECT_EQ(driver.CallCodes(), (std::vector<DWORD>{DRV_CODE_IRQ_ON, DRV_CODE_RELEASE_CARD}));
}

TEST_F(LayerInterruptTest, EnableAnsweredWithNothingAfterAnEarlierEnableIsRefused) {
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), TRUE);
  BTDRV_DisableInterrupt(handle);
  // The record in the handle was last used by an enable that succeeded. A leftover fEnableOk must
  // not be taken for the answer to this call.
  driver.Answer(DRV_CODE_IRQ_ON, [](void*, DWORD) {});  // the call fails and writes nothing
  EXPECT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), FALSE);
  EXPECT_EQ(BTDRV_InterruptEnabled(handle), FALSE);
}

TEST_F(LayerInterruptTest, StoppedWaitEndsTheThreadWithoutAHandlerCall) {
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), TRUE);
  // Fixes the order checked below. Without it, disable could overtake the thread's first wait
  // call.
  driver.AwaitPendingWait();
  BTDRV_DisableInterrupt(handle);
  EXPECT_TRUE(g_log.Results().empty());
  EXPECT_EQ(driver.CallCodes(), (std::vector<DWORD>{DRV_CODE_IRQ_ON, DRV_CODE_IRQ_WAIT, DRV_CODE_IRQ_OFF}));
  const DriverEvent off = driver.CallsWith(DRV_CODE_IRQ_OFF).at(0);
  EXPECT_EQ(off.record, &handle->Int);
  EXPECT_EQ(off.size, sizeof(DRV_INTERRUPT_REC));
}

TEST_F(LayerInterruptTest, FailingWaitWithoutStoppedFlagEndsTheThread) {
  driver.SetWaitFails(true);
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), TRUE);
  // Makes sure the thread has issued its wait before disable, so the count of 1 below means that
  // it did not try again after the failure.
  driver.AwaitCall(DRV_CODE_IRQ_WAIT);
  BTDRV_DisableInterrupt(handle);  // joins a thread that has ended on its own
  EXPECT_EQ(driver.CallsWith(DRV_CODE_IRQ_WAIT).size(), 1u);
  EXPECT_TRUE(g_log.Results().empty());
  EXPECT_EQ(BTDRV_InterruptEnabled(handle), FALSE);
}

TEST_F(LayerInterruptTest, EnableWorksAgainAfterDisable) {
  for (std::size_t cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), TRUE);
    driver.RaiseInterrupts(1);
    // The log keeps the calls of earlier cycles, so cycle 3 waits for a total of three.
    g_log.AwaitCalls(cycle);
    BTDRV_DisableInterrupt(handle);
    EXPECT_EQ(BTDRV_InterruptEnabled(handle), FALSE);
  }
  EXPECT_EQ(driver.CallsWith(DRV_CODE_IRQ_ON).size(), 3u);
  EXPECT_EQ(driver.CallsWith(DRV_CODE_IRQ_OFF).size(), 3u);
  for (const BTDRV_INT_RESULT& r : g_log.Results()) EXPECT_EQ(r.fStopped, 0u);
}

TEST_F(LayerInterruptTest, CloseWithInterruptOnDisablesWaitsForTheHandlerThenReleases) {
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, GatedHandler), TRUE);
  driver.RaiseInterrupts(1);
  {
    std::unique_lock lock(g_log.mutex);
    g_log.changed.wait(lock, [] { return g_log.gateEntered; });
  }
  // Close blocks until the handler returns, and the handler returns only after this thread opens
  // the gate, so close needs a thread of its own.
  std::thread closer([this] { CloseNow(); });
  // The gate stays shut until the switch-off has reached the driver. The handler's transfer can
  // then only come after it, whatever the thread timing.
  driver.AwaitCall(DRV_CODE_IRQ_OFF);
  {
    std::lock_guard lock(g_log.mutex);
    g_log.gateOpen = true;
    g_log.changed.notify_all();
  }
  closer.join();

  std::vector<DWORD> order;  // the wait calls come and go; the rest is fixed
  for (const DriverEvent& event : driver.Events()) {
    if (event.kind == DriverEvent::kCall && event.code != DRV_CODE_IRQ_WAIT) order.push_back(event.code);
    // 0 stands for the channel closing, which has no control code.
    if (event.kind == DriverEvent::kClose) order.push_back(0);
  }
  // The transfer ahead of the release is the proof that close waited for the running handler
  // before giving up the card.
  const std::vector<DWORD> expected = {DRV_CODE_IRQ_ON, DRV_CODE_IRQ_OFF, DRV_CODE_TRANSFER, DRV_CODE_RELEASE_CARD, 0};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(g_log.Results().size(), 1u);
}

TEST_F(LayerInterruptTest, ThousandsOfInterruptsAndAThousandEnableDisableCycles) {
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), TRUE);
  constexpr DWORD kInterrupts = 3000;
  for (DWORD n = 1; n <= kInterrupts; ++n) {
    driver.RaiseInterrupts(1);
    // Each interrupt is awaited before the next is raised, so none are merged and result n carries
    // the count n + 1.
    g_log.AwaitCalls(n);
  }
  BTDRV_DisableInterrupt(handle);
  const std::vector<BTDRV_INT_RESULT> results = g_log.Results();
  ASSERT_EQ(results.size(), kInterrupts);
  for (DWORD n = 0; n < kInterrupts; ++n) ASSERT_EQ(results[n].dwCounter, n + 1);

  for (int cycle = 0; cycle < 1000; ++cycle) {
    ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordingHandler), TRUE);
    if (cycle % 2 == 0) driver.RaiseInterrupts(1);  // some arrive, some are cut off by the disable
    BTDRV_DisableInterrupt(handle);
    ASSERT_EQ(BTDRV_InterruptEnabled(handle), FALSE);
  }
  // How many calls the cycles added depends on timing, so only the rule that holds for each is
  // checked: a stopped wait never reaches the handler.
  for (const BTDRV_INT_RESULT& r : g_log.Results()) ASSERT_EQ(r.fStopped, 0u);
  EXPECT_EQ(driver.PendingWaits(), 0);
}

}  // namespace
}  // namespace mx::test
