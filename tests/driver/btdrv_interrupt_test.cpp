// SPDX-License-Identifier: MIT
// The card access layer's interrupt service over the real driver service: interrupts raised on
// a virtual card reach the handler, on the wait thread, with rising counts.
#include <btdrv/btdrv.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "driver_fixture.h"
#include "interrupt_log.h"

namespace mx::testing {
namespace {

class BtdrvInterruptTest : public DriverTest {
 protected:
  void SetUp() override {
    g_log = &log;
    MakeTree({Bt878()});
  }
  void TearDown() override { g_log = nullptr; }

  void Raise(std::uint32_t count) {
    mx::vcard::RaisedInterrupts raised;
    std::string why;
    ASSERT_TRUE(mx::vcard::RaiseInterrupts(root(), Bt878().name, count, raised, why)) << why;
    EXPECT_TRUE(raised.delivered);
  }
  // Waits until the handler has reported a count of at least TOTAL.
  void AwaitCount(std::uint32_t total) { ASSERT_TRUE(mx::testing::AwaitCount(log, total)) << total; }

  HandlerLog log;
};

TEST_F(BtdrvInterruptTest, RaisedInterruptsReachTheHandlerOnTheWaitThreadWithRisingCounts) {
  const int descriptors = SettledDescriptors();
  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT), TRUE) << BTDRV_ErrorText;
  BTDRV_WriteDword(handle, 0, 0, 0xffffffffu);  // the interrupt command clears it
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordInterrupt), TRUE);
  EXPECT_EQ(BTDRV_InterruptEnabled(handle), TRUE);

  for (std::uint32_t n = 1; n <= 3; ++n) {
    Raise(1);
    AwaitCount(n);
  }
  Raise(5);
  AwaitCount(8);
  BTDRV_DisableInterrupt(handle);
  EXPECT_EQ(BTDRV_InterruptEnabled(handle), FALSE);

  ExpectEachInterruptCountedOnceOnTheWaitThread(log, 8);
  std::lock_guard lock(log.mutex);
  ASSERT_GE(log.results.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(log.register0[i], 0u) << "the driver wrote 0 to offset 0 first";

  BTDRV_Close(handle);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(BtdrvInterruptTest, EnableAndDisableCyclesThroughTheLayerLeaveNothingBehind) {
  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT), TRUE) << BTDRV_ErrorText;
  const int descriptors = OpenDescriptors();
  for (int cycle = 0; cycle < 300; ++cycle) {
    ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordInterrupt), TRUE) << cycle;
    if (cycle % 3 == 0) {
      Raise(1);
      AwaitCount(1);  // counts start anew with each enable
    }
    BTDRV_DisableInterrupt(handle);
    {
      std::lock_guard lock(log.mutex);
      log.results.clear();
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordInterrupt), TRUE);
  BTDRV_Close(handle);  // switches the interrupt off first
}

// The virtual card as uio_pci_generic drives a real one: its handler runs only while the line is
// unmasked, and masks it (INTx-disable, bit 10 of the command register) as it takes the
// interrupt; user space must clear the bit again through config, or no second interrupt comes.
class UioPciGenericInterruptTest : public BtdrvInterruptTest {
 protected:
  std::uint16_t Command() { return Word16(ReadBytes(FileOf(Bt878().name, "config"), 4, 2)); }
  void SetCommand(std::uint16_t command) { WriteBytes(FileOf(Bt878().name, "config"), 4, &command, 2); }
  // The line as the kernel sees it: unmasked once the service has cleared INTx-disable, which
  // it does before its next wait, after the handler. False when it stays masked for a second.
  bool AwaitUnmasked() {
    for (int tries = 0; tries < 1000; ++tries) {
      if ((Command() & 0x0400) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // As uio_pci_generic takes an interrupt: masks the line, then hands the event on. False when
  // the line is masked, so the kernel would deliver nothing.
  bool RaiseAsUioPciGeneric() {
    if (!AwaitUnmasked()) return false;
    SetCommand(Command() | 0x0400);
    Raise(1);
    return true;
  }
  static std::uint16_t Word16(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint16_t>(bytes.at(0) | (bytes.at(1) << 8));
  }
};

TEST_F(UioPciGenericInterruptTest, EveryInterruptArrivesAsTheServiceUnmasksTheLineAfterEach) {
  SetCommand(0x0406);  // masked by an earlier holder's last interrupt
  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT), TRUE) << BTDRV_ErrorText;
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordInterrupt), TRUE);
  EXPECT_EQ(Command(), 0x0006) << "unmasked at enable, decoding and bus master left as they were";

  std::uint32_t delivered = 0;
  for (std::uint32_t n = 1; n <= 5; ++n) {
    if (!RaiseAsUioPciGeneric()) break;
    ++delivered;
    AwaitCount(n);
  }
  EXPECT_EQ(delivered, 5u) << "the line stayed masked after interrupt " << delivered;
  EXPECT_TRUE(AwaitUnmasked());
  EXPECT_EQ(Command(), 0x0006);
  BTDRV_Close(handle);
  std::lock_guard lock(log.mutex);
  ASSERT_FALSE(log.results.empty());
  EXPECT_EQ(log.results.back().dwCounter, delivered);
  EXPECT_EQ(log.results.back().dwLost, 0u);
}

}  // namespace
}  // namespace mx::testing
