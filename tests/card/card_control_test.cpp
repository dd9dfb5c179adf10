// SPDX-License-Identifier: MIT
// CCardControl against the scripted driver: the probe's four opens in their order, the exact
// register accesses of SelectInput and Mute, and what happens without a card or a table row.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "card/card_control.h"
#include "mx/device_namespace.h"
#include "scripted_driver.h"

namespace {

using mx::test::DriverEvent;

constexpr DWORD kVendor = BT8X8_VENDOR_ID;
constexpr DWORD kPortBase = 0xD000;
constexpr std::uint32_t kIntHandle = 0x31;

struct Access {
  bool write;
  DWORD offset;
  DWORD value;
  bool operator==(const Access&) const = default;
};

void PrintTo(const Access& a, std::ostream* os) {
  *os << (a.write ? "write 0x" : "read 0x") << std::hex << a.offset << " = 0x" << a.value;
}

Access Read(DWORD offset, DWORD value) { return {false, offset, value}; }
Access Write(DWORD offset, DWORD value) { return {true, offset, value}; }

// The scripted driver presents one card per device id in `present`, each with its registers as
// an I/O space at base-address register 0, so that every register access is one recorded
// transfer on a small register file.
class CardControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channelsBefore = mx::kernel::OpenChannelCount();
    driver.SetConfig(0x10, kPortBase | 1u);
    driver.AddIoItem(kPortBase, 0x1000);
    driver.AddInterruptItem(kIntHandle);
    driver.Answer(DRV_CODE_FIND_CARDS, [this](void* record, DWORD) {
      auto* scan = static_cast<DRV_SCAN_REC*>(record);
      if (scan->dwVendorId != kVendor || present.count(scan->dwDeviceId) == 0) return;
      scan->dwCards = 2;  // two of each kind; the probe takes the first
      scan->cardSlot[0] = {1, scan->dwDeviceId & 0xFF, 0};
      scan->cardSlot[1] = {2, scan->dwDeviceId & 0xFF, 0};
    });
    // Every card registers, each under a card handle of its own.
    driver.Answer(DRV_CODE_LOCK_CARD, [this](void* record, DWORD) {
      auto* reg = static_cast<DRV_REGISTRATION_REC*>(record);
      for (DWORD i = 0; i < reg->Card.dwItems; ++i)
        if (reg->Card.Item[i].dwType == DRV_RES_INTERRUPT) reg->Card.Item[i].I.Int.hInterrupt = kIntHandle;
      reg->hCard = ++lastCardHandle;
    });
    driver.Answer(DRV_CODE_TRANSFER, [this](void* record, DWORD) {
      auto* cmd = static_cast<DRV_TRANSFER_CMD*>(record);
      const DWORD offset = static_cast<DWORD>(cmd->dwPort - kPortBase);
      auto* data = reinterpret_cast<DWORD*>(cmd->Data);
      if (cmd->cmdTrans == DRV_CMD_IO_READ + BTDRV_WIDTH_DWORD) {
        *data = registers[offset];
        accesses.push_back(Read(offset, *data));
      } else if (cmd->cmdTrans == DRV_CMD_IO_WRITE + BTDRV_WIDTH_DWORD) {
        registers[offset] = *data;
        accesses.push_back(Write(offset, *data));
      } else {
        ADD_FAILURE() << "transfer command " << cmd->cmdTrans;
      }
    });
  }

  void TearDown() override { EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore); }

  void SetRegisters(DWORD inputFormat, DWORD gpioData, DWORD gpioOutEnable) {
    registers[REG_INPUT_FORMAT] = inputFormat;
    registers[REG_GPIO_DATA] = gpioData;
    registers[REG_GPIO_OUT_ENABLE] = gpioOutEnable;
    accesses.clear();
  }

  std::vector<DWORD> ScannedDevices() const {
    std::vector<DWORD> devices;
    for (const DriverEvent& call : driver.CallsWith(DRV_CODE_FIND_CARDS)) {
      const auto scan = call.SentAs<DRV_SCAN_REC>();
      EXPECT_EQ(scan.dwVendorId, kVendor);
      devices.push_back(scan.dwDeviceId);
    }
    return devices;
  }

  mx::test::ScriptedDriver driver;
  std::set<DWORD> present;
  std::map<DWORD, DWORD> registers;
  std::vector<Access> accesses;
  DWORD lastCardHandle = 0x100;
  int channelsBefore = 0;
};

// The order the probe must keep, written out apart from the chip table so that a slip in either shows.
const std::vector<DWORD> kProbeOrder = {0x0350, 0x0351, 0x036E, 0x036F};

TEST_F(CardControlTest, ProbeTriesTheFourChipsInOrderAndKeepsTheLastFound) {
  struct Case {
    std::set<DWORD> present;
    LONG chip;
  };
  const Case cases[] = {
      {{}, CHIP_NONE},
      {{0x0350}, CHIP_BT848},
      {{0x0351}, CHIP_BT849},
      {{0x036E}, CHIP_BT878},
      {{0x036F}, CHIP_BT879},
      {{0x0350, 0x036E}, CHIP_BT878},
      {{0x0350, 0x0351, 0x036E, 0x036F}, CHIP_BT879},
      {{0x036E, 0x0350}, CHIP_BT878},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.present));
    present = c.present;
    driver.ClearLog();
    auto* card = new CCardControl;
    EXPECT_EQ(ScannedDevices(), kProbeOrder);  // all four, whatever the earlier ones found
    EXPECT_EQ(card->m_nChipType, c.chip);
    EXPECT_EQ(card->IsCardFound(), c.chip != CHIP_NONE);
    EXPECT_FALSE(card->m_bSoundOn);
    if (c.chip != CHIP_NONE) {
      ASSERT_NE(card->m_hCard, nullptr);
      EXPECT_EQ(card->m_hCard->fUseInt, 1u);        // opened with BTDRV_OPEN_USE_INT
      EXPECT_EQ(card->m_hCard->pciSlot.dwBus, 1u);  // the first card of that kind
      EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore + 1);
    } else {
      EXPECT_EQ(card->m_hCard, nullptr);
      EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore);
    }
    delete card;
    EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore);
  }
}

TEST_F(CardControlTest, ACardReplacedByALaterFindIsGivenBackAtOnce) {
  present = {0x0350, 0x036E};
  auto* card = new CCardControl;
  const std::vector<DriverEvent> locks = driver.CallsWith(DRV_CODE_LOCK_CARD);
  const std::vector<DriverEvent> releases = driver.CallsWith(DRV_CODE_RELEASE_CARD);
  ASSERT_EQ(locks.size(), 2u);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].SentAs<DRV_REGISTRATION_REC>().hCard, 0x101u);  // the Bt848's registration
  EXPECT_EQ(releases[0].channel, locks[0].channel);
  EXPECT_EQ(card->m_hCard->cardReg.hCard, 0x102u);
  EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore + 1);

  // The Bt848 was given back before the Bt879 probe, the last step, began.
  const std::vector<DriverEvent> events = driver.Events();
  std::size_t releaseAt = 0, lastScanAt = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != DriverEvent::kCall) continue;
    if (events[i].code == DRV_CODE_RELEASE_CARD) releaseAt = i;
    if (events[i].code == DRV_CODE_FIND_CARDS) lastScanAt = i;
  }
  EXPECT_LT(releaseAt, lastScanAt);

  driver.ClearLog();
  delete card;
  ASSERT_EQ(driver.CallsWith(DRV_CODE_RELEASE_CARD).size(), 1u);
  EXPECT_EQ(driver.CallsWith(DRV_CODE_RELEASE_CARD)[0].SentAs<DRV_REGISTRATION_REC>().hCard, 0x102u);
}

TEST_F(CardControlTest, SelectInputReadsAndWritesTheThreeRegistersInOrder) {
  present = {0x036E};
  CCardControl card;

  SetRegisters(0, 0, 0);
  card.SelectInput(0, 0);
  EXPECT_EQ(accesses, (std::vector<Access>{Read(0x004, 0), Write(0x004, 0x40), Read(0x200, 0), Write(0x200, 0xB8),
                                           Read(0x118, 0), Write(0x118, 0x6F)}));

  // Only the fields change; patterns are ORed in whole, bits outside the mask included.
  SetRegisters(0x7F, 0xFF000000, 0x800);
  card.SelectInput(12, 1);
  EXPECT_EQ(accesses, (std::vector<Access>{Read(0x004, 0x7F), Write(0x004, 0x7F), Read(0x200, 0xFF000000),
                                           Write(0x200, 0xFF030000), Read(0x118, 0x800), Write(0x118, 0xE00)}));
  EXPECT_TRUE(card.m_bSoundOn);
  EXPECT_EQ(card.m_nCard, 12);
  EXPECT_EQ(card.m_nInput, 1);
}

TEST_F(CardControlTest, SourcesOtherThanVideo1AndVideo2AreTuner) {
  present = {0x036E};
  CCardControl card;
  for (LONG input : {0, 3, 7, -1, 1000000}) {
    SCOPED_TRACE(input);
    SetRegisters(0, 0, 0);
    card.SelectInput(8, input);
    EXPECT_EQ(registers[REG_INPUT_FORMAT], 0x40u);
    EXPECT_EQ(registers[REG_GPIO_DATA], 0x20000u);
    EXPECT_EQ(registers[REG_GPIO_OUT_ENABLE], 0x30003u);
    EXPECT_EQ(card.m_nInput, input);
  }
  SetRegisters(0, 0, 0);
  card.SelectInput(8, 2);
  EXPECT_EQ(registers[REG_INPUT_FORMAT], 0x20u);
  EXPECT_EQ(registers[REG_GPIO_DATA], 0x10003u);
}

TEST_F(CardControlTest, MuteReadsAndWritesGpioDataOnly) {
  present = {0x036E};
  CCardControl card;
  card.SelectInput(0, 2);

  SetRegisters(0x7F, 0xB8, 0x6F);
  card.Mute(0, 1);
  EXPECT_EQ(accesses, (std::vector<Access>{Read(0x200, 0xB8), Write(0x200, 0xBC)}));
  EXPECT_FALSE(card.m_bSoundOn);
  EXPECT_EQ(card.m_nCard, 0);
  EXPECT_EQ(card.m_nInput, 2);  // Mute leaves the source alone

  // Model 0's bits 0x90 lie outside its mask and stay set on Video1.
  accesses.clear();
  card.SelectInput(0, 1);
  EXPECT_EQ(registers[REG_GPIO_DATA], 0xBAu);

  // Models 8 and 9 mute with all their pins low.
  SetRegisters(0, 0xFFFFFF, 0);
  card.Mute(9, 0);
  EXPECT_EQ(accesses, (std::vector<Access>{Read(0x200, 0xFFFFFF), Write(0x200, 0xE0FFFF)}));
}

TEST_F(CardControlTest, ModelsOutsideTheTableTouchNoRegister) {
  present = {0x036E};
  CCardControl card;
  for (LONG model : {16, -1, 999, -99}) {
    SCOPED_TRACE(model);
    SetRegisters(1, 2, 3);
    card.SelectInput(model, 1);
    EXPECT_TRUE(card.m_bSoundOn);
    EXPECT_EQ(card.m_nCard, model);
    EXPECT_EQ(card.m_nInput, 1);
    card.Mute(model, 2);
    EXPECT_FALSE(card.m_bSoundOn);
    EXPECT_EQ(card.m_nInput, 1);
    EXPECT_TRUE(accesses.empty());
  }
}

TEST_F(CardControlTest, WithoutACardTheCallsAreRecordedAndNothingIsTouched) {
  auto* card = new CCardControl;
  ASSERT_FALSE(card->IsCardFound());
  driver.ClearLog();
  card->SelectInput(3, 2);
  EXPECT_TRUE(card->m_bSoundOn);
  EXPECT_EQ(card->m_nCard, 3);
  EXPECT_EQ(card->m_nInput, 2);
  card->Mute(5, 1);
  EXPECT_FALSE(card->m_bSoundOn);
  EXPECT_EQ(card->m_nCard, 5);
  EXPECT_EQ(card->m_nInput, 2);
  delete card;
  EXPECT_TRUE(driver.Events().empty());  // no transfer, no release, no channel
}

}  // namespace
