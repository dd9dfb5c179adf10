// SPDX-License-Identifier: MIT
// A card as the scripted driver presents it: one memory space at base-address register 0 whose
// registers are a buffer of the test, and an interrupt.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "btdrv/btdrv.h"
#include "card/chips.h"
#include "mx/device_namespace.h"
#include "scripted_driver.h"

namespace mx::test {

inline constexpr DWORD kVendor = BT8X8_VENDOR_ID;
inline constexpr DWORD kDevice = Bt8x8ChipOfNumber(878)->wDeviceId;
inline constexpr DWORD kMemBase = 0xE4000000;
inline constexpr DWORD kMemBytes = 0x1000;
inline constexpr DRV_ADDRESS kTransAddr = 0xF8A00000;
inline constexpr std::uint32_t kIntHandle = 0x31;

// A handle variable's value that no open ever stores.
inline BTDRV_HANDLE Sentinel() { return reinterpret_cast<BTDRV_HANDLE>(std::uintptr_t{0x5EC0}); }

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channelsBefore = mx::kernel::OpenChannelCount();
    std::memset(registers, 0, sizeof registers);
    std::snprintf(BTDRV_ErrorText, sizeof BTDRV_ErrorText, "left over\n");
  }
  void TearDown() override { EXPECT_EQ(mx::kernel::OpenChannelCount(), channelsBefore); }

  // Card 0 at bus 1, slot 5: memory at register 0x10 backed by `registers`, and an interrupt.
  void AddStandardCard() {
    driver.AddCard(1, 5, 0);
    driver.SetConfig(0x10, kMemBase);
    driver.AddMemoryItem(kMemBase, kMemBytes, ItemGrant{kTransAddr, UserAddress(), 0});
    driver.AddInterruptItem(kIntHandle);
  }

  DRV_ADDRESS UserAddress() { return reinterpret_cast<DRV_ADDRESS>(registers); }

  BOOL Open(DWORD options = BTDRV_OPEN_USE_INT, DWORD index = 0) {
    return BTDRV_Open(&handle, kVendor, kDevice, index, options);
  }

  ScriptedDriver driver;
  BTDRV_HANDLE handle = Sentinel();
  alignas(8) std::uint8_t registers[kMemBytes];
  int channelsBefore = 0;
};

}  // namespace mx::test
