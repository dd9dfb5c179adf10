// SPDX-License-Identifier: MIT
// The lock: one registration per card across channels and processes, freed when its holder goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card_lock.h"
#include "child_process.h"
#include "driver_fixture.h"

namespace mx::testing {
namespace {

class LockTest : public DriverTest {
 protected:
  void SetUp() override { MakeTree({Bt878(0), Bt878(1)}); }
  const std::string first = Bt878(0).name;
  const std::string second = Bt878(1).name;
};

TEST_F(LockTest, SecondRegistrationInThisProcessGetsCardHandleZero) {
  Channel a, b;
  DRV_REGISTRATION_REC held = a.Register(first);
  ASSERT_NE(held.hCard, 0u);
  EXPECT_EQ(a.Register(first).hCard, 0u) << "same channel";
  EXPECT_EQ(b.Register(first).hCard, 0u) << "another channel";
  EXPECT_NE(b.Register(second).hCard, 0u) << "another card is free";

  a.Release(held);
  EXPECT_NE(b.Register(first).hCard, 0u) << "free again after release";
}

TEST_F(LockTest, CardHeldByAnotherProcessIsRefusedAndFreedWhenItIsKilled) {
  ChildProcess holder({MUXAPHON_LOCK_HOLDER, first});
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.ReadLine(), "locked");

  Channel channel;
  EXPECT_EQ(channel.Register(first).hCard, 0u);
  DRV_REGISTRATION_REC other = channel.Register(second);
  EXPECT_NE(other.hCard, 0u);

  holder.Kill(SIGKILL);
  holder.Wait();
  EXPECT_NE(channel.Register(first).hCard, 0u) << "the kernel drops a dead holder's lock at once";
}

TEST_F(LockTest, AnotherProcessIsRefusedWhileThisOneHoldsTheCard) {
  Channel channel;
  DRV_REGISTRATION_REC held = channel.Register(first);
  ASSERT_NE(held.hCard, 0u);
  ChildProcess other({MUXAPHON_LOCK_HOLDER, first});
  ASSERT_TRUE(other.started());
  EXPECT_EQ(other.ReadLine(), "refused");
  EXPECT_EQ(other.Finish().exitCode, 0);
}

// config is readable by all (lspci) and a reader may lock it; the card's lock is on resource0,
// which only the card's users may open for writing, so such a reader keeps nobody from the card.
TEST_F(LockTest, AReadLockOnConfigKeepsNobodyFromTheCard) {
  CardLock reader(FileOf(first, "config"), true);
  ASSERT_TRUE(reader.held());
  Channel channel;
  EXPECT_NE(channel.Register(first).hCard, 0u) << "a reader's lock on config keeps the card from its users";
}

TEST_F(LockTest, UserWhoMayOnlyReadTheCardsFilesCannotHoldItNorKeepRootFromIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as nobody";
  // The tree as the kernel leaves a card: everyone may read config, only root may write it or
  // open resource0 for writing.
  ASSERT_EQ(::chmod((root() + "/..").c_str(), 0755), 0);
  for (const char* file : {"config", "resource0"}) {
    ASSERT_EQ(::chown(FileOf(first, file).c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(FileOf(first, file).c_str(), 0644), 0);
  }

  ChildProcess reader({MUXAPHON_LOCK_HOLDER, "--as-nobody", first});
  ASSERT_TRUE(reader.started());
  EXPECT_EQ(reader.ReadLine(), "can read config");
  EXPECT_EQ(reader.ReadLine(), "read-locked config");
  EXPECT_EQ(reader.ReadLine(), "refused");

  Channel channel;  // while the reader still runs and holds its read lock on config
  DRV_REGISTRATION_REC held = channel.Register(first);
  EXPECT_NE(held.hCard, 0u) << "a reader of config must not lock root out";
  EXPECT_EQ(reader.Finish().exitCode, 0);
}

TEST_F(LockTest, RegistrationNotMatchingTheCardIsRefused) {
  Channel channel;
  DRV_RESOURCE_LIST items = channel.Resources(LocationOf(first)).Card;
  ASSERT_EQ(items.dwItems, 2u);

  DRV_RESOURCE_LIST larger = items;  // asks to map more than the card's region
  larger.Item[0].I.Mem.dwBytes = 0x100000;
  EXPECT_EQ(channel.Lock(larger).hCard, 0u);

  DRV_RESOURCE_LIST moved = items;  // a base the card does not have
  moved.Item[0].I.Mem.dwPhysicalAddr += 0x1000;
  EXPECT_EQ(channel.Lock(moved).hCard, 0u);

  DRV_RESOURCE_LIST mixed = items;  // items of two cards
  mixed.Item[1] = channel.Resources(LocationOf(second)).Card.Item[1];
  EXPECT_EQ(channel.Lock(mixed).hCard, 0u);

  DRV_RESOURCE_LIST overfull = items;  // a count beyond what the record holds reads as 20
  overfull.dwItems = 0xffffffffu;
  DRV_REGISTRATION_REC reg = channel.Lock(overfull);
  EXPECT_NE(reg.hCard, 0u);
  channel.Release(reg);

  EXPECT_NE(channel.Lock(items).hCard, 0u) << "the card itself was never locked by the refusals";
}

// A region whose space the command register does not decode reaches nothing: the registration
// is refused, the card left unlocked, whatever the other bits say.
TEST(DecodingTest, ASpaceWhoseDecodingIsOffIsNotRegistered) {
  const struct {
    const char* what;
    bool io;
    std::uint16_t command;
    bool granted;
  } cases[] = {
      {"memory decoding on", false, 0x0002, true},
      {"memory decoding off, bus master and I/O on", false, 0x0005, false},
      {"memory decoding off, INTx masked", false, 0x0404, false},
      {"I/O decoding on", true, 0x0001, true},
      {"I/O decoding off, memory on", true, 0x0006, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string root = dir.path() + "/root";
    ScopedSysroot sysroot(root);
    const mx::vcard::VirtualCard card = c.io ? IoCard("0000:01:08.0") : Bt878(0);
    std::string why;
    ASSERT_TRUE(mx::vcard::CreateTree(root, {card}, false, why)) << why;
    WriteBytes(mx::vcard::DeviceDir(root, card.name) + "/config", 4, &c.command, 2);
    Channel channel;
    DRV_REGISTRATION_REC reg = channel.Register(card.name);
    EXPECT_EQ(reg.hCard != 0, c.granted);
    channel.Release(reg);

    // Switched on, the same card registers: the refusal was the decoding's, and left no lock.
    const std::uint16_t on = c.command | (c.io ? 0x0001 : 0x0002);
    WriteBytes(mx::vcard::DeviceDir(root, card.name) + "/config", 4, &on, 2);
    EXPECT_NE(channel.Register(card.name).hCard, 0u);
  }
}

}  // namespace
}  // namespace mx::testing
