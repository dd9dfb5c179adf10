// SPDX-License-Identifier: MIT
// BTDRV_CountCards: a channel of its own for one scan, closed again whatever the outcome.
#include <gtest/gtest.h>

#include <vector>

#include "card_fixture.h"

namespace mx::test {
namespace {

// A scripted situation with the result, message and driver calls it must lead to.
struct CountCase {
  const char* name;
  // A plain function pointer is enough, as the scripts capture nothing and get the driver as their
  // argument.
  void (*script)(ScriptedDriver&);
  DWORD count;
  const char* message;
  std::vector<DWORD> calls;
};

// The expected calls show where each attempt ends: a refused channel sends nothing, a wrong
// version stops before the scan, and an unanswered scan counts as no cards.
TEST(CountCardsTest, EveryOutcomeReportsItsCountAndMessageAndLeavesNoChannelOpen) {
  // clang-format off
  const std::vector<CountCase> cases = {
      {"channel refused", [](ScriptedDriver& d) { d.RefuseOpen(true); }, 0, "Cannot open WinDriver device\n", {}},
      {"version 399", [](ScriptedDriver& d) { d.SetVersion(399); }, 0, "error - incorrect WinDriver version\n",
       {DRV_CODE_GET_VERSION}},
      {"no card", [](ScriptedDriver&) {}, 0, "no cards found\n", {DRV_CODE_GET_VERSION, DRV_CODE_FIND_CARDS}},
      {"scan unanswered", [](ScriptedDriver& d) { d.Answer(DRV_CODE_FIND_CARDS, [](void*, DWORD) {}); }, 0,
       "no cards found\n", {DRV_CODE_GET_VERSION, DRV_CODE_FIND_CARDS}},
      {"three cards",
       [](ScriptedDriver& d) {
         for (DWORD slot = 1; slot <= 3; ++slot) d.AddCard(0, slot);
       },
       3, "", {DRV_CODE_GET_VERSION, DRV_CODE_FIND_CARDS}},
  };
  // clang-format on
  const int channelsBefore = mx::kernel::OpenChannelCount();
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDriver driver;
    c.script(driver);
    // Stale text makes the success case meaningful: the message must be cleared, not merely left
    // alone.
    std::snprintf(BTDRV_ErrorText, sizeof BTDRV_ErrorText, "left over\n");
    EXPECT_EQ(BTDRV_CountCards(kVendor, kDevice), c.count);
    EXPECT_STREQ(BTDRV_ErrorText, c.message);
    EXPECT_EQ(driver.CallCodes(), c.calls);
    // Openings and closings are compared on the driver's side, then the process's own channel
    // count is checked.
    EXPECT_EQ(driver.CloseCount(), driver.OpenCount());
    EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore);
    // Runs no checks for the cases that end before the scan.
    for (const DriverEvent& scan : driver.CallsWith(DRV_CODE_FIND_CARDS)) {
      EXPECT_EQ(scan.SentAs<DRV_SCAN_REC>().dwVendorId, kVendor);
      EXPECT_EQ(scan.SentAs<DRV_SCAN_REC>().dwDeviceId, kDevice);
    }
  }
}

// No scripted driver exists here, yet the message is the same as for a refused channel.
TEST(CountCardsTest, NoDriverAtAllCannotOpenTheChannel) {
  EXPECT_EQ(BTDRV_CountCards(kVendor, kDevice), 0u);
  EXPECT_STREQ(BTDRV_ErrorText, "Cannot open WinDriver device\n");
}

}  // namespace
}  // namespace mx::test
