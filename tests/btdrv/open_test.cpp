// SPDX-License-Identifier: MIT
// BTDRV_Open: the calls it makes, in order, and how each failure is reported and undone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_fixture.h"

namespace mx::test {
namespace {

// True if the record sent has the full size of T and its bytes from offset from onwards are zero.
// It shows that the layer clears a record before filling in its inputs.
template <typename T>
bool AllZeroFrom(const DriverEvent& call, std::size_t from) {
  for (std::size_t k = from; k < call.sent.size(); ++k) {
    if (call.sent[k] != 0) return false;
  }
  return call.sent.size() == sizeof(T);
}

using OpenTest = CardTest;

TEST_F(OpenTest, OpensChannelThenVersionScanResourcesLockAndConfigurationInOrder) {
  AddStandardCard();
  // Both cards match the scan, so the slot numbers checked below show that index 0 leads to slot 5
  // and not 6.
  driver.AddCard(1, 6, 0);  // a second card of the same kind is not opened
  ASSERT_TRUE(Open());
  ASSERT_NE(handle, Sentinel());
  EXPECT_STREQ(BTDRV_ErrorText, "");

  const std::vector<DriverEvent> events = driver.Events();
  // One channel open and five calls. The exact count also rules out extra calls, such as a second
  // configuration read.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, DriverEvent::kOpen);
  EXPECT_EQ(events[0].request.desiredAccess, GENERIC_READ);
  EXPECT_EQ(events[0].request.shareMode, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(events[0].request.creationDisposition, OPEN_EXISTING);
  // Windows serialises requests on a handle opened without this flag, so a pending interrupt wait
  // would hold up the other calls on the channel.
  EXPECT_EQ(events[0].request.flagsAndAttributes, FILE_FLAG_OVERLAPPED);

  const DriverEvent& version = events[1];
  EXPECT_EQ(version.code, DRV_CODE_GET_VERSION);
  EXPECT_EQ(version.size, sizeof(DRV_VERSION_REC));
  EXPECT_TRUE(AllZeroFrom<DRV_VERSION_REC>(version, 0));

  const DriverEvent& scan = events[2];
  EXPECT_EQ(scan.code, DRV_CODE_FIND_CARDS);
  EXPECT_EQ(scan.size, sizeof(DRV_SCAN_REC));
  EXPECT_EQ(scan.SentAs<DRV_SCAN_REC>().dwVendorId, kVendor);
  EXPECT_EQ(scan.SentAs<DRV_SCAN_REC>().dwDeviceId, kDevice);
  // The first 8 bytes are the two DWORD ids checked above; the rest, including the card count,
  // must go out as zero.
  EXPECT_TRUE(AllZeroFrom<DRV_SCAN_REC>(scan, 8));

  const DriverEvent& info = events[3];
  EXPECT_EQ(info.code, DRV_CODE_GET_RESOURCES);
  EXPECT_EQ(info.size, sizeof(DRV_CARD_INFO_REC));
  const auto infoRec = info.SentAs<DRV_CARD_INFO_REC>();
  EXPECT_EQ(infoRec.pciSlot.dwBus, 1u);
  EXPECT_EQ(infoRec.pciSlot.dwSlot, 5u);
  // Only the location is filled in, so the item list is empty if the driver writes nothing back.
  EXPECT_TRUE(AllZeroFrom<DRV_CARD_INFO_REC>(info, sizeof(DRV_PCI_LOCATION)));

  const DriverEvent& lock = events[4];
  EXPECT_EQ(lock.code, DRV_CODE_LOCK_CARD);
  EXPECT_EQ(lock.size, sizeof(DRV_REGISTRATION_REC));
  EXPECT_EQ(lock.record, &handle->cardReg);  // in place inside the handle
  const auto reg = lock.SentAs<DRV_REGISTRATION_REC>();
  EXPECT_EQ(reg.fCheckLockOnly, 0u);
  // A card handle of 0 means not granted, so the field must start at 0 for an unanswered call to
  // read as a refusal.
  EXPECT_EQ(reg.hCard, 0u);
  EXPECT_EQ(reg.Card.dwItems, 2u);

  const DriverEvent& config = events[5];
  EXPECT_EQ(config.code, DRV_CODE_CONFIG_ACCESS);
  EXPECT_EQ(config.size, sizeof(DRV_CONFIG_REC));
  const auto configRec = config.SentAs<DRV_CONFIG_REC>();
  // One configuration read is enough: the memory item matches the first register tried, and the
  // interrupt item has no register to match.
  EXPECT_EQ(configRec.dwOffset, 0x10u);
  EXPECT_EQ(configRec.fIsRead, 1u);
  EXPECT_EQ(configRec.pciSlot.dwSlot, 5u);

  EXPECT_EQ(handle->pciSlot.dwSlot, 5u);
  EXPECT_EQ(handle->fUseInt, 1u);
  EXPECT_EQ(handle->Int.hInterrupt, kIntHandle);
  // The handle granted by the driver, kept in the record because close sends it back to release
  // the card.
  EXPECT_EQ(handle->cardReg.hCard, 0x4711u);
  EXPECT_EQ(BTDRV_IsSpaceActive(handle, 0), TRUE);
  BTDRV_Close(handle);
}

struct FailureCase {
  const char* name;
  // A plain function pointer, so the scripts below are lambdas without captures and set up only
  // the driver they are given.
  void (*script)(ScriptedDriver&);
  DWORD cardIndex;
  const char* message;
  std::vector<DWORD> calls;  // every driver call, in order
};

// The cases run in the order in which open can fail, so the call lists grow as open gets further.
// A release appears only where the lock was granted.
const std::vector<FailureCase>& FailureCases() {
  // clang-format off
  static const std::vector<FailureCase> cases = {
      {"channel refused", [](ScriptedDriver& d) { d.RefuseOpen(true); }, 0, "Cannot open WinDriver device\n", {}},
      {"version 399", [](ScriptedDriver& d) { d.SetVersion(399); }, 0, "error - incorrect WinDriver version\n",
       {DRV_CODE_GET_VERSION}},
      {"version call unanswered", [](ScriptedDriver& d) { d.Answer(DRV_CODE_GET_VERSION, [](void*, DWORD) {}); }, 0,
       "error - incorrect WinDriver version\n", {DRV_CODE_GET_VERSION}},
      {"no card", [](ScriptedDriver&) {}, 0, "error - Cannot find PCI card\n",
       {DRV_CODE_GET_VERSION, DRV_CODE_FIND_CARDS}},
      {"index equal to count",
       [](ScriptedDriver& d) {
         // Two cards have the indexes 0 and 1, so index 2 is the first one out of range.
         d.AddCard(1, 5);
         d.AddCard(1, 6);
       },
       2, "Card out of range of available cards\n", {DRV_CODE_GET_VERSION, DRV_CODE_FIND_CARDS}},
      {"lock refused",
       [](ScriptedDriver& d) {
         d.AddCard(1, 5);
         // A card handle of 0 is the driver's refusal. Nothing was granted, so the expected calls
         // end with the lock and contain no release.
         d.SetCardHandle(0);
       },
       0, "error - could not lock device, already in use\n",
       {DRV_CODE_GET_VERSION, DRV_CODE_FIND_CARDS, DRV_CODE_GET_RESOURCES, DRV_CODE_LOCK_CARD}},
      {"no item matches a register",
       [](ScriptedDriver& d) {
         // The interrupt item alone is not enough, as open also needs a space that matches a
         // register. The card is locked by then, so this case ends with a release.
         d.AddCard(1, 5);
         d.AddInterruptItem(kIntHandle);
       },
       0, "error - card does not have all items expected for BTDRV\n",
       {DRV_CODE_GET_VERSION, DRV_CODE_FIND_CARDS, DRV_CODE_GET_RESOURCES, DRV_CODE_LOCK_CARD,
        DRV_CODE_RELEASE_CARD}},
  };
  // clang-format on
  return cases;
}

TEST_F(OpenTest, EachFailureStoresItsMessageUndoesWhatWasDoneAndLeavesTheHandleVariable) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    ScriptedDriver local;  // replaces the fixture's driver for this case
    c.script(local);
    // A recognisable value that open must not overwrite, not even with null, when it fails.
    BTDRV_HANDLE h = Sentinel();
    EXPECT_EQ(BTDRV_Open(&h, kVendor, kDevice, c.cardIndex, BTDRV_OPEN_USE_INT), FALSE);
    EXPECT_EQ(h, Sentinel());
    EXPECT_STREQ(BTDRV_ErrorText, c.message);
    EXPECT_EQ(local.CallCodes(), c.calls);
    EXPECT_EQ(local.CloseCount(), local.OpenCount());
    const std::vector<DriverEvent> events = local.Events();
    // A refused channel may leave no events at all, and back() on an empty vector is undefined.
    if (!events.empty()) {
      EXPECT_EQ(events.back().kind, DriverEvent::kClose);  // the channel closes last
    }
    EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore);
  }
}

TEST_F(OpenTest, VersionFourHundredIsTheFirstAccepted) {
  AddStandardCard();
  // 399 is the last version refused.
  for (DWORD v : {0u, 1u, 399u}) {
    driver.SetVersion(v);
    EXPECT_EQ(Open(), FALSE) << v;
    EXPECT_STREQ(BTDRV_ErrorText, "error - incorrect WinDriver version\n");
    EXPECT_EQ(BTDRV_CountCards(kVendor, kDevice), 0u) << v;
    // Checked again because each call stores its own text. The count refuses an old driver in the
    // same way as open and reports 0 cards.
    EXPECT_STREQ(BTDRV_ErrorText, "error - incorrect WinDriver version\n");
  }
  for (DWORD v : {400u, 401u, 0xFFFFFFFFu}) {
    // 0xFFFFFFFF is accepted only if versions are compared as unsigned; as a signed number it
    // would be -1 and be refused.
    driver.SetVersion(v);
    EXPECT_EQ(BTDRV_CountCards(kVendor, kDevice), 1u) << v;
    // A successful call clears the message left by the failures above.
    EXPECT_STREQ(BTDRV_ErrorText, "");
    ASSERT_EQ(Open(), TRUE) << v;
    EXPECT_STREQ(BTDRV_ErrorText, "");
    BTDRV_Close(handle);
  }
}

TEST_F(OpenTest, SecondOpenOfAHeldCardFailsToLockAndSendsNoRelease) {
  AddStandardCard();
  ASSERT_TRUE(Open());
  // Keeps the first handle, since a successful open would write over the fixture's variable.
  BTDRV_HANDLE first = handle;
  driver.ClearLog();
  EXPECT_EQ(Open(), FALSE);
  EXPECT_EQ(handle, first);
  EXPECT_STREQ(BTDRV_ErrorText, "error - could not lock device, already in use\n");
  // The second open was granted nothing, so it has no registration to give back, and the first
  // handle keeps its own.
  EXPECT_TRUE(driver.CallsWith(DRV_CODE_RELEASE_CARD).empty());
  // Only the channel of the failed open closes; the first handle's channel stays open.
  EXPECT_EQ(driver.CloseCount(), 1);
  BTDRV_Close(first);
  EXPECT_TRUE(Open());  // the card is free again
  BTDRV_Close(handle);
}

TEST_F(OpenTest, UseIntWithoutInterruptItemReleasesTheCardBeforeClosingTheChannel) {
  driver.AddCard(1, 5);
  driver.SetConfig(0x10, kMemBase);
  driver.AddMemoryItem(kMemBase, kMemBytes, ItemGrant{kTransAddr, UserAddress(), 0});
  EXPECT_EQ(Open(BTDRV_OPEN_USE_INT), FALSE);
  EXPECT_EQ(handle, Sentinel());
  EXPECT_STREQ(BTDRV_ErrorText, "error - card does not have all items expected for BTDRV\n");
  const std::vector<DriverEvent> events = driver.Events();
  ASSERT_GE(events.size(), 2u);
  // The release needs the channel, so it has to come just before the close, which is the last
  // event.
  EXPECT_EQ(events[events.size() - 2].code, DRV_CODE_RELEASE_CARD);
  // The release must name the handle that was granted, so the record has to survive the failure
  // until this call.
  EXPECT_EQ(events[events.size() - 2].SentAs<DRV_REGISTRATION_REC>().hCard, 0x4711u);
  EXPECT_EQ(events.back().kind, DriverEvent::kClose);

  EXPECT_EQ(Open(0), TRUE);  // the same card without the interrupt opens
  BTDRV_Close(handle);
}

TEST_F(OpenTest, InterruptItemsAreRegisteredSharableWithUseIntAndNotAtAllWithout) {
  AddStandardCard();  // its interrupt item asks for exclusive use
  ASSERT_TRUE(Open(BTDRV_OPEN_USE_INT));
  auto sent = driver.CallsWith(DRV_CODE_LOCK_CARD).at(0).SentAs<DRV_REGISTRATION_REC>();
  EXPECT_EQ(sent.Card.Item[1].dwType, DRV_RES_INTERRUPT);
  // AddStandardCard set this flag to 1, so the 0 shows that the layer changes it before
  // registering.
  EXPECT_EQ(sent.Card.Item[1].fNotSharable, 0u);
  EXPECT_EQ(handle->Int.hInterrupt, kIntHandle);
  BTDRV_Close(handle);

  driver.ClearLog();
  // Each bit except bit 0 is set, so a test for a nonzero options value would wrongly ask for the
  // interrupt.
  ASSERT_TRUE(Open(0xFFFFFFFEu));  // only bit 0 asks for the interrupt
  sent = driver.CallsWith(DRV_CODE_LOCK_CARD).at(0).SentAs<DRV_REGISTRATION_REC>();
  // The item is blanked in place, not removed, so the others keep their indexes.
  EXPECT_EQ(sent.Card.Item[1].dwType, DRV_RES_NONE);
  EXPECT_EQ(sent.Card.Item[0].dwType, DRV_RES_MEMORY);
  EXPECT_EQ(handle->fUseInt, 0u);
  EXPECT_EQ(handle->Int.hInterrupt, 0u);
  BTDRV_Close(handle);
}

TEST_F(OpenTest, SecondInterruptItemAfterAGrantedOneFails) {
  AddStandardCard();
  // With two interrupt items the card no longer has the expected set, even though each could be
  // granted. The lock already holds, so it must be undone by one release.
  driver.AddInterruptItem(kIntHandle + 1);
  EXPECT_EQ(Open(BTDRV_OPEN_USE_INT), FALSE);
  EXPECT_STREQ(BTDRV_ErrorText, "error - card does not have all items expected for BTDRV\n");
  EXPECT_EQ(driver.CallsWith(DRV_CODE_RELEASE_CARD).size(), 1u);
}

TEST_F(OpenTest, ResourcesThatFailToArriveLeaveNoSpace) {
  AddStandardCard();
  // The unanswered call leaves an empty item list and does not stop open by itself. Open goes on
  // to lock the card, finds no space and then releases it once.
  driver.Answer(DRV_CODE_GET_RESOURCES, [](void*, DWORD) {});
  EXPECT_EQ(Open(0), FALSE);
  EXPECT_STREQ(BTDRV_ErrorText, "error - card does not have all items expected for BTDRV\n");
  EXPECT_EQ(driver.CallsWith(DRV_CODE_RELEASE_CARD).size(), 1u);
}

TEST_F(OpenTest, CloseReleasesOnceThenClosesTheChannel) {
  AddStandardCard();
  ASSERT_TRUE(Open());
  driver.ClearLog();
  BTDRV_Close(handle);
  const std::vector<DriverEvent> events = driver.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, DRV_CODE_RELEASE_CARD);
  EXPECT_EQ(events[0].size, sizeof(DRV_REGISTRATION_REC));
  EXPECT_EQ(events[0].SentAs<DRV_REGISTRATION_REC>().hCard, 0x4711u);
  EXPECT_EQ(events[1].kind, DriverEvent::kClose);
  BTDRV_Close(nullptr);  // does nothing
  // Still the two events from the real close, so closing null made no driver call.
  EXPECT_EQ(driver.Events().size(), 2u);
}

}  // namespace
}  // namespace mx::test
