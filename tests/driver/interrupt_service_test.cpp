// SPDX-License-Identifier: MIT
// Interrupts on a virtual card: enable, wait, disable from another thread, the command list,
// and the counts.
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "driver_fixture.h"

namespace mx::testing {
namespace {

class DriverInterruptTest : public DriverTest {
 protected:
  void SetUp() override {
    mx::vcard::VirtualCard noUio = Bt878(1);
    noUio.uio.reset();
    MakeTree({Bt878(0), noUio, IoCard("0000:02:04.0")});
    // The I/O card gets an interrupt device too.
    mx::vcard::VirtualCard io = IoCard("0000:02:04.0");
    io.uio = 7;
    std::string why;
    std::filesystem::remove_all(DeviceDir(io.name));
    ASSERT_TRUE(mx::vcard::AddCard(root(), io, why)) << why;
  }

  // A card registered on a channel and its interrupt record, built as the card access layer's
  // enable does: one command writing 0 to offset 0 of space 0, option bit 2. It stays where it
  // is made, since irq.Cmd points at command.
  struct CardInterrupt {
    CardInterrupt(Channel& channel, const std::string& name) : reg(channel.Register(name)) {
      EXPECT_NE(reg.hCard, 0u);
      std::memset(&irq, 0, sizeof irq);
      std::memset(&command, 0, sizeof command);
      const DRV_RESOURCE_ITEM& space0 = reg.Card.Item[0];
      if (space0.dwType == DRV_RES_MEMORY) {
        command.cmdTrans = DRV_CMD_MEM_WRITE_DWORD_VALUE;
        command.dwPort = space0.I.Mem.dwTransAddr;
      } else {
        command.cmdTrans = DRV_CMD_IO_WRITE_DWORD_VALUE;
        command.dwPort = space0.I.IO.dwAddr;
      }
      for (std::uint32_t i = 0; i < reg.Card.dwItems; ++i) {
        if (reg.Card.Item[i].dwType == DRV_RES_INTERRUPT) irq.hInterrupt = reg.Card.Item[i].I.Int.hInterrupt;
      }
      EXPECT_NE(irq.hInterrupt, 0u);
      irq.dwOptions = DRV_INT_OPTION_COMMANDS;
      irq.Cmd = &command;
      irq.dwCmds = 1;
    }
    CardInterrupt(const CardInterrupt&) = delete;
    CardInterrupt& operator=(const CardInterrupt&) = delete;

    DRV_REGISTRATION_REC reg;
    DRV_INTERRUPT_REC irq;
    DRV_TRANSFER_CMD command;
  };
  // Waits on another thread while this one disables, whether the wait is pending yet or not;
  // the stopped flag the wait returned with.
  static std::uint32_t StoppedByDisable(Channel& channel, DRV_INTERRUPT_REC& irq) {
    std::uint32_t stopped = 0;
    std::thread waiter([&] {
      channel.Call(DRV_CODE_IRQ_WAIT, irq);
      stopped = irq.fStopped;
    });
    channel.Call(DRV_CODE_IRQ_OFF, irq);
    waiter.join();
    return stopped;
  }
  void Raise(const std::string& name, std::uint32_t count) {
    mx::vcard::RaisedInterrupts raised;
    std::string why;
    ASSERT_TRUE(mx::vcard::RaiseInterrupts(root(), name, count, raised, why)) << why;
  }
  std::uint32_t Register0(const std::string& name) {
    std::vector<std::uint8_t> bytes = ReadBytes(FileOf(name, "resource0"), 0, 4);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), 4);
    return value;
  }
  void SetRegister0(const std::string& name, std::uint32_t value) {
    WriteBytes(FileOf(name, "resource0"), 0, &value, 4);
  }

  const std::string card = Bt878(0).name;
};

TEST_F(DriverInterruptTest, EnableIsRefusedWithoutAnInterruptDevice) {
  Channel channel;
  CardInterrupt prepared(channel, Bt878(1).name);
  DRV_INTERRUPT_REC& irq = prepared.irq;
  irq.fEnableOk = 7;
  channel.Call(DRV_CODE_IRQ_ON, irq);
  EXPECT_EQ(irq.fEnableOk, 0u) << "no uio entry";

  DRV_INTERRUPT_REC unknown;
  std::memset(&unknown, 0, sizeof unknown);
  for (std::uint32_t handle : {0u, 0xfffffff0u}) {
    unknown.hInterrupt = handle;
    channel.Call(DRV_CODE_IRQ_ON, unknown);
    EXPECT_EQ(unknown.fEnableOk, 0u) << handle;
  }

  // Another channel's interrupt handle is not this channel's to enable.
  Channel owner;
  CardInterrupt foreignCard(owner, card);
  DRV_INTERRUPT_REC& foreign = foreignCard.irq;
  channel.Call(DRV_CODE_IRQ_ON, foreign);
  EXPECT_EQ(foreign.fEnableOk, 0u);

  // A wait or disable of an interrupt that is off ends at once, as stopped.
  EXPECT_TRUE(channel.Call(DRV_CODE_IRQ_WAIT, irq));
  EXPECT_EQ(irq.fStopped, 1u);
  channel.Call(DRV_CODE_IRQ_OFF, irq);
}

TEST_F(DriverInterruptTest, WaitReportsEachInterruptOnceAndPerformsTheCommands) {
  Channel channel;
  CardInterrupt prepared(channel, card);
  DRV_INTERRUPT_REC& irq = prepared.irq;
  Raise(card, 2);  // before enable: counted by the card, never reported
  channel.Call(DRV_CODE_IRQ_ON, irq);
  ASSERT_EQ(irq.fEnableOk, 1u);
  EXPECT_EQ(channel.Call(DRV_CODE_IRQ_ON, irq), FALSE) << "already on";
  EXPECT_EQ(irq.fEnableOk, 0u);
  irq.fEnableOk = 1;

  SetRegister0(card, 0xffffffffu);
  Raise(card, 1);
  ASSERT_TRUE(channel.Call(DRV_CODE_IRQ_WAIT, irq));
  EXPECT_EQ(irq.fStopped, 0u);
  EXPECT_EQ(irq.dwCounter, 1u);
  EXPECT_EQ(irq.dwLost, 0u);
  EXPECT_EQ(Register0(card), 0u) << "the command wrote 0 to offset 0";

  SetRegister0(card, 0xffffffffu);
  Raise(card, 3);  // three while nobody waits: one wake-up, two without their own
  ASSERT_TRUE(channel.Call(DRV_CODE_IRQ_WAIT, irq));
  EXPECT_EQ(irq.fStopped, 0u);
  EXPECT_EQ(irq.dwCounter, 4u);
  EXPECT_EQ(irq.dwLost, 2u);
  EXPECT_EQ(Register0(card), 0u);

  channel.Call(DRV_CODE_IRQ_OFF, irq);
  ASSERT_TRUE(channel.Call(DRV_CODE_IRQ_WAIT, irq));
  EXPECT_EQ(irq.fStopped, 1u);

  // On again: counting starts anew, and what was raised while off is not reported.
  Raise(card, 5);
  channel.Call(DRV_CODE_IRQ_ON, irq);
  ASSERT_EQ(irq.fEnableOk, 1u);
  EXPECT_EQ(irq.dwCounter, 0u);
  Raise(card, 1);
  ASSERT_TRUE(channel.Call(DRV_CODE_IRQ_WAIT, irq));
  EXPECT_EQ(irq.dwCounter, 1u);
  EXPECT_EQ(irq.dwLost, 0u);
  channel.Call(DRV_CODE_IRQ_OFF, irq);
}

TEST_F(DriverInterruptTest, CommandOnAnIoSpaceWritesThePort) {
  Channel channel;
  CardInterrupt prepared(channel, "0000:02:04.0");
  DRV_INTERRUPT_REC& irq = prepared.irq;
  EXPECT_EQ(prepared.command.cmdTrans, 15u);
  channel.Call(DRV_CODE_IRQ_ON, irq);
  ASSERT_EQ(irq.fEnableOk, 1u);
  SetRegister0("0000:02:04.0", 0x12345678u);
  Raise("0000:02:04.0", 1);
  ASSERT_TRUE(channel.Call(DRV_CODE_IRQ_WAIT, irq));
  EXPECT_EQ(irq.dwCounter, 1u);
  EXPECT_EQ(Register0("0000:02:04.0"), 0u);
  channel.Call(DRV_CODE_IRQ_OFF, irq);
}

TEST_F(DriverInterruptTest, DisableFromAnotherThreadWakesThePendingWaitStopped) {
  Channel channel;
  CardInterrupt prepared(channel, card);
  DRV_INTERRUPT_REC& irq = prepared.irq;  // one record for enable, wait and disable, as the card access layer has
  for (int round = 0; round < 100; ++round) {
    channel.Call(DRV_CODE_IRQ_ON, irq);
    ASSERT_EQ(irq.fEnableOk, 1u);
    EXPECT_EQ(StoppedByDisable(channel, irq), 1u) << "round " << round;
  }
}

TEST_F(DriverInterruptTest, ReleasingTheCardWakesAPendingWait) {
  Channel channel;
  CardInterrupt prepared(channel, card);
  DRV_INTERRUPT_REC& irq = prepared.irq;
  channel.Call(DRV_CODE_IRQ_ON, irq);
  ASSERT_EQ(irq.fEnableOk, 1u);
  std::thread waiter([&] { channel.Call(DRV_CODE_IRQ_WAIT, irq); });
  channel.Release(prepared.reg);
  waiter.join();
  EXPECT_EQ(irq.fStopped, 1u);
}

TEST_F(DriverInterruptTest, ThousandsOfInterruptsAreEachCountedOnce) {
  constexpr std::uint32_t kTotal = 5000;
  Channel channel;
  CardInterrupt prepared(channel, card);
  DRV_INTERRUPT_REC& irq = prepared.irq;
  channel.Call(DRV_CODE_IRQ_ON, irq);
  ASSERT_EQ(irq.fEnableOk, 1u);

  std::mutex mutex;
  std::condition_variable seenAll;
  std::uint32_t seen = 0;
  std::uint32_t wakeups = 0, lost = 0;
  bool monotonic = true;
  std::thread waiter([&] {
    std::uint32_t lastCounter = 0, lastLost = 0;
    for (;;) {
      if (!channel.Call(DRV_CODE_IRQ_WAIT, irq) || irq.fStopped != 0) break;
      // Each wake-up reports one interrupt plus those that had no wake-up of their own.
      monotonic = monotonic && irq.dwCounter - lastCounter == 1 + (irq.dwLost - lastLost);
      lastCounter = irq.dwCounter;
      lastLost = irq.dwLost;
      std::lock_guard lock(mutex);
      ++wakeups;
      lost = irq.dwLost;
      seen = irq.dwCounter;
      if (seen >= kTotal) seenAll.notify_one();
    }
  });
  std::thread raiser([&] {
    std::mt19937 random(4);
    for (std::uint32_t raised = 0; raised < kTotal;) {
      std::uint32_t chunk = std::min<std::uint32_t>(1 + static_cast<std::uint32_t>(random() % 40), kTotal - raised);
      Raise(card, chunk);
      raised += chunk;
    }
  });
  raiser.join();
  {
    std::unique_lock lock(mutex);
    seenAll.wait(lock, [&] { return seen >= kTotal; });
  }
  channel.Call(DRV_CODE_IRQ_OFF, irq);
  waiter.join();
  EXPECT_EQ(seen, kTotal);
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(wakeups + lost, kTotal);
}

TEST_F(DriverInterruptTest, AThousandEnableDisableCyclesLeaveNothingBehind) {
  Channel channel;
  CardInterrupt prepared(channel, card);
  DRV_INTERRUPT_REC& irq = prepared.irq;
  const int descriptors = OpenDescriptors();
  for (int cycle = 0; cycle < 1000; ++cycle) {
    channel.Call(DRV_CODE_IRQ_ON, irq);
    ASSERT_EQ(irq.fEnableOk, 1u) << cycle;
    std::uint32_t counter = 0, stopped = 0;
    if (cycle % 2 == 0) {  // an interrupt, taken in by a wait on another thread
      Raise(card, 1);
      std::thread waiter([&] {
        channel.Call(DRV_CODE_IRQ_WAIT, irq);
        counter = irq.dwCounter;
        stopped = irq.fStopped;
      });
      waiter.join();
      EXPECT_EQ(counter, 1u) << cycle;
      EXPECT_EQ(stopped, 0u) << cycle;
    }
    ASSERT_EQ(StoppedByDisable(channel, irq), 1u) << cycle;
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  channel.Release(prepared.reg);
}

}  // namespace
}  // namespace mx::testing
