// SPDX-License-Identifier: MIT
// Each control code in turn fails outright (DeviceIoControl returns FALSE and writes nothing) or
// answers nonsense, while a program counts the cards, opens one, uses an I/O register, switches
// the interrupt on and off and closes. The table states what the layer reports in each case,
// and after every case no channel, registration lock or mapping is left over.
//
// Switching the interrupt off is not among the faults: disable waits for the wait thread
// without a time limit, as the design has it, so a driver that never ends the pending wait
// keeps close waiting (docs/reliability.md).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "btdrv/btdrv.h"
#include "card/chips.h"
#include "mx/device_namespace.h"
#include "scripted_driver.h"

namespace mx::test {
namespace {

constexpr DWORD kVendor = BT8X8_VENDOR_ID;
constexpr DWORD kDevice = Bt8x8ChipOfNumber(878)->wDeviceId;
constexpr DWORD kMemBase = 0xE4000000;
constexpr DWORD kPortBase = 0xE000;
constexpr DWORD kPortValue = 0x12345678;  // what the driver's I/O reads give
constexpr DWORD kAllOnes = 0xFFFFFFFF;    // a read that was not carried out

constexpr char kNoMessage[] = "";
constexpr char kVersion[] = "error - incorrect WinDriver version\n";
constexpr char kNoCards[] = "no cards found\n";
constexpr char kNoCard[] = "error - Cannot find PCI card\n";
constexpr char kCannotLock[] = "error - could not lock device, already in use\n";
constexpr char kMissingItems[] = "error - card does not have all items expected for BTDRV\n";

enum class Fault { kNone, kFail, kNonsense };

struct FaultCase {
  const char* what;
  DWORD code;
  Fault fault;
  ScriptedDriver::AnswerFn nonsense;  // for kNonsense
  DWORD cards;                        // what the count gives
  const char* countMessage;
  const char* openMessage;        // empty: open succeeds
  std::optional<DWORD> portRead;  // after a successful open
  bool interruptOn;               // enable succeeds
  int releases;                   // registration releases the layer sends
};

template <typename Record>
ScriptedDriver::AnswerFn Garble(std::function<void(Record&)> change) {
  return [change](void* record, DWORD) { change(*static_cast<Record*>(record)); };
}

const std::vector<FaultCase>& Cases() {
  // clang-format off
  static const std::vector<FaultCase> cases = {
      {"no fault", 0, Fault::kNone, nullptr, 1, kNoMessage, kNoMessage, kPortValue, true, 1},

      {"version fails", DRV_CODE_GET_VERSION, Fault::kFail, nullptr, 0, kVersion, kVersion, {}, false, 0},
      {"version 3.99 with a garbage text", DRV_CODE_GET_VERSION, Fault::kNonsense,
       Garble<DRV_VERSION_REC>([](DRV_VERSION_REC& r) {
         std::memset(r.cVersionText, 'x', sizeof r.cVersionText);  // no terminating null
         r.dwVersion = 399;
       }),
       0, kVersion, kVersion, {}, false, 0},

      {"scan fails", DRV_CODE_FIND_CARDS, Fault::kFail, nullptr, 0, kNoCards, kNoCard, {}, false, 0},
      {"scan claims four billion cards at garbage slots", DRV_CODE_FIND_CARDS, Fault::kNonsense,
       Garble<DRV_SCAN_REC>([](DRV_SCAN_REC& r) {
         std::memset(r.cardSlot, 0xA5, sizeof r.cardSlot);
         r.dwCards = 0xFFFFFFFF;
       }),
       DRV_MAX_CARDS, kNoMessage, kNoMessage, kPortValue, true, 1},

      {"resources fail", DRV_CODE_GET_RESOURCES, Fault::kFail, nullptr, 1, kNoMessage, kMissingItems, {}, false, 1},
      {"resources: a thousand items of an unknown type", DRV_CODE_GET_RESOURCES, Fault::kNonsense,
       Garble<DRV_CARD_INFO_REC>([](DRV_CARD_INFO_REC& r) {
         for (DRV_RESOURCE_ITEM& item : r.Card.Item) item.dwType = 0x77;
         r.Card.dwItems = 1000;
       }),
       1, kNoMessage, kMissingItems, {}, false, 1},

      {"registration fails", DRV_CODE_LOCK_CARD, Fault::kFail, nullptr, 1, kNoMessage, kCannotLock, {}, false, 0},
      {"registration grants a card but wipes the items", DRV_CODE_LOCK_CARD, Fault::kNonsense,
       Garble<DRV_REGISTRATION_REC>([](DRV_REGISTRATION_REC& r) {
         std::memset(&r.Card, 0xEE, sizeof r.Card);
         r.hCard = 0x99;
       }),
       1, kNoMessage, kMissingItems, {}, false, 1},

      {"release fails", DRV_CODE_RELEASE_CARD, Fault::kFail, nullptr, 1, kNoMessage, kNoMessage, kPortValue, true, 1},
      {"release scribbles over its record", DRV_CODE_RELEASE_CARD, Fault::kNonsense,
       Garble<DRV_REGISTRATION_REC>([](DRV_REGISTRATION_REC& r) { std::memset(&r, 0xCC, sizeof r); }), 1,
       kNoMessage, kNoMessage, kPortValue, true, 1},

      {"configuration access fails", DRV_CODE_CONFIG_ACCESS, Fault::kFail, nullptr, 1, kNoMessage, kMissingItems, {},
       false, 1},
      {"configuration reads give 0 and a bad size", DRV_CODE_CONFIG_ACCESS, Fault::kNonsense,
       Garble<DRV_CONFIG_REC>([](DRV_CONFIG_REC& r) {
         if (r.pBuffer != nullptr && r.fIsRead != 0) *r.pBuffer = 0;
         r.dwBytes = 0xFFFF;
       }),
       1, kNoMessage, kMissingItems, {}, false, 1},

      {"transfer fails", DRV_CODE_TRANSFER, Fault::kFail, nullptr, 1, kNoMessage, kNoMessage, kAllOnes, true, 1},
      {"transfer rewrites its command and moves nothing", DRV_CODE_TRANSFER, Fault::kNonsense,
       Garble<DRV_TRANSFER_CMD>([](DRV_TRANSFER_CMD& r) {
         r.cmdTrans = 0xFF;
         r.dwBytes = 0xFFFFFFFF;
         r.Data = 0;
       }),
       1, kNoMessage, kNoMessage, kAllOnes, true, 1},

      {"interrupt enable fails", DRV_CODE_IRQ_ON, Fault::kFail, nullptr, 1, kNoMessage, kNoMessage, kPortValue, false,
       1},
      {"interrupt enable answers with garbage and no enable flag", DRV_CODE_IRQ_ON, Fault::kNonsense,
       Garble<DRV_INTERRUPT_REC>([](DRV_INTERRUPT_REC& r) {
         r.dwCounter = 0xFFFFFFFF;
         r.dwLost = 0xFFFFFFFF;
         r.hInterrupt = 0;
         r.fEnableOk = 0;
       }),
       1, kNoMessage, kNoMessage, kPortValue, false, 1},

      {"interrupt wait fails", DRV_CODE_IRQ_WAIT, Fault::kFail, nullptr, 1, kNoMessage, kNoMessage, kPortValue, true, 1},
      {"interrupt wait stops with garbage counts", DRV_CODE_IRQ_WAIT, Fault::kNonsense,
       Garble<DRV_INTERRUPT_REC>([](DRV_INTERRUPT_REC& r) {
         r.dwCounter = 0xFFFFFFFF;
         r.dwLost = 0xFFFFFFFF;
         r.fStopped = 1;
       }),
       1, kNoMessage, kNoMessage, kPortValue, true, 1},
  };
  // clang-format on
  return cases;
}

std::atomic<int> g_handlerCalls{0};
void CountingHandler(BTDRV_HANDLE, BTDRV_INT_RESULT*) { ++g_handlerCalls; }

// A Bt878 with its registers in memory at register 0x10, an I/O range at 0x14 and an interrupt.
void AddCard(ScriptedDriver& driver, std::uint8_t* registers) {
  driver.AddCard(1, 5, 0);
  driver.SetConfig(0x10, kMemBase);
  driver.SetConfig(0x14, kPortBase | 1u);
  driver.AddMemoryItem(kMemBase, 0x1000, ItemGrant{0xF8A00000, reinterpret_cast<DRV_ADDRESS>(registers), 0});
  driver.AddIoItem(kPortBase, 0x100);
  driver.AddInterruptItem(0x31);
  driver.SetReadValue(kPortValue);
}

TEST(FaultInjectionTest, EachCodeFailingOrAnsweringNonsenseIsReportedAndLeavesNothingHeld) {
  RecordProperty("driver_faults_injected", static_cast<int>(Cases().size()) - 1);  // for docs/reliability.md
  for (const FaultCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    alignas(8) static std::uint8_t registers[0x1000];
    ScriptedDriver driver;
    AddCard(driver, registers);
    if (c.fault == Fault::kFail) driver.Fail(c.code);
    if (c.fault == Fault::kNonsense) driver.Answer(c.code, c.nonsense);
    const int channelsBefore = mx::kernel::OpenChannelCount();
    g_handlerCalls = 0;

    EXPECT_EQ(BTDRV_CountCards(kVendor, kDevice), c.cards);
    EXPECT_STREQ(BTDRV_ErrorText, c.countMessage);
    EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore) << "count keeps no channel";

    const auto untouched = reinterpret_cast<BTDRV_HANDLE>(std::uintptr_t{0x5EC0});
    BTDRV_HANDLE card = untouched;
    const BOOL opened = BTDRV_Open(&card, kVendor, kDevice, 0, BTDRV_OPEN_USE_INT);
    EXPECT_STREQ(BTDRV_ErrorText, c.openMessage);
    ASSERT_EQ(opened != FALSE, *c.openMessage == '\0');
    if (opened) {
      EXPECT_EQ(driver.HeldLocks(), 1);
      EXPECT_EQ(driver.HeldMappings(), 1);
      EXPECT_EQ(BTDRV_ReadDword(card, 1, 0), c.portRead.value_or(kPortValue));
      BTDRV_WriteDword(card, 1, 4, 0xA5);
      EXPECT_EQ(BTDRV_EnableInterrupt(card, CountingHandler) != FALSE, c.interruptOn);
      BTDRV_DisableInterrupt(card);
      BTDRV_Close(card);
    } else {
      EXPECT_EQ(card, untouched) << "a failed open leaves the caller's variable alone";
    }

    EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore);
    EXPECT_EQ(driver.HeldLocks(), 0);
    EXPECT_EQ(driver.HeldMappings(), 0);
    EXPECT_EQ(static_cast<int>(driver.CallsWith(DRV_CODE_RELEASE_CARD).size()), c.releases);
    EXPECT_EQ(driver.CallsWith(DRV_CODE_IRQ_OFF).size(), c.interruptOn ? 1u : 0u);
    EXPECT_EQ(g_handlerCalls, 0) << "no interrupt was raised";
  }
}

}  // namespace
}  // namespace mx::test
