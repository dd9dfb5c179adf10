// SPDX-License-Identifier: MIT
// Interrupts of the Windows build under Wine: the card's interrupt device is a FIFO (made by the
// run, from Linux, as a virtual card has one: $MUXAPHON_TEST_FIFO_ROOT/dev/uio0), to which this
// test writes the card's running count as muxaphon-vcard does. The counts reach the handler on
// the wait thread, and switching the interrupt off ends a wait that is pending.
#include <btdrv/btdrv.h>

#include "interrupt_log.h"
#include "win32_tree.h"

namespace mx::testing {
namespace {

class Win32InterruptTest : public Win32FifoTreeTest {
 protected:
  void SetUp() override {
    Win32FifoTreeTest::SetUp();
    if (HasFatalFailure()) return;
    MakeBt878();
    fs::create_directories(card() / "uio" / "uio0");
    WriteAll(card() / "uio" / "uio0" / "event", "0\n");
    g_log = &log;
    fifo = CreateFileA((root / "dev" / "uio0").string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(fifo, INVALID_HANDLE_VALUE) << "the FIFO " << (root / "dev" / "uio0");
  }
  void TearDown() override {
    if (fifo != INVALID_HANDLE_VALUE) CloseHandle(fifo);
    g_log = nullptr;
    Win32FifoTreeTest::TearDown();
  }

  // What a card does at an interrupt: its count goes up, in the event file, then the FIFO.
  void Raise(std::uint32_t count) {
    raised += count;
    WriteAll(card() / "uio" / "uio0" / "event", std::to_string(raised) + "\n");
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(fifo, &raised, sizeof raised, &written, nullptr));
    ASSERT_EQ(written, sizeof raised);
  }

  bool AwaitCount(std::uint32_t total) { return mx::testing::AwaitCount(log, total); }

  HandlerLog log;
  HANDLE fifo = INVALID_HANDLE_VALUE;
  std::uint32_t raised = 0;
};

TEST_F(Win32InterruptTest, CountsWrittenToTheFifoReachTheHandlerAndOffEndsAPendingWait) {
  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT), TRUE) << BTDRV_ErrorText;
  ASSERT_EQ(BTDRV_EnableInterrupt(handle, RecordInterrupt), TRUE) << BTDRV_ErrorText;
  for (std::uint32_t n = 1; n <= 3; ++n) {
    Raise(1);
    ASSERT_TRUE(AwaitCount(n)) << "interrupt " << n << " did not reach the handler";
  }
  Raise(4);
  ASSERT_TRUE(AwaitCount(7));

  // The wait thread is now waiting on the FIFO with nothing to read: switching off ends it.
  BTDRV_DisableInterrupt(handle);
  EXPECT_EQ(BTDRV_InterruptEnabled(handle), FALSE);
  BTDRV_Close(handle);

  ExpectEachInterruptCountedOnceOnTheWaitThread(log, 7);
}

}  // namespace
}  // namespace mx::testing
