// SPDX-License-Identifier: MIT
// The card access layer over the real driver service on a virtual card: open, registers,
// configuration space, the lock, and close.
#include <btdrv/btdrv.h>

#include <unistd.h>

#include <cstring>

#include "child_process.h"
#include "driver_fixture.h"

namespace mx::testing {
namespace {

class BtdrvOnDriverTest : public DriverTest {
 protected:
  std::uint32_t FileWord(const std::string& name, std::size_t offset) {
    std::vector<std::uint8_t> bytes = ReadBytes(FileOf(name, "resource0"), offset, 4);
    std::uint32_t value = 0;
    if (bytes.size() == 4) std::memcpy(&value, bytes.data(), 4);
    return value;
  }
};

TEST_F(BtdrvOnDriverTest, OpenOfAVirtualBt878FindsSpace0AsMemoryMappedOntoResource0) {
  const auto card = Bt878();
  MakeTree({card});
  const int descriptors = SettledDescriptors();
  EXPECT_EQ(BTDRV_CountCards(BT8X8_VENDOR_ID, kBt878), 1u);

  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT), TRUE) << BTDRV_ErrorText;
  EXPECT_STREQ(BTDRV_ErrorText, "");
  EXPECT_EQ(BTDRV_IsSpaceActive(handle, 0), TRUE);
  EXPECT_EQ(handle->addrSpace[0].fIsMemory, 1u);
  EXPECT_EQ(handle->addrSpace[0].dwSizeMask, 0xfffu);
  EXPECT_NE(handle->Int.hInterrupt, 0u);
  EXPECT_EQ(BTDRV_ReadConfigDword(handle, 0x00), 0x036e109eu);

  BTDRV_WriteDword(handle, 0, 0x200, 0x000000b8u);
  EXPECT_EQ(FileWord(card.name, 0x200), 0x000000b8u) << "the register is the file's bytes";
  const std::uint32_t fromFile = 0x6f;
  WriteBytes(FileOf(card.name, "resource0"), 0x118, &fromFile, 4);
  EXPECT_EQ(BTDRV_ReadDword(handle, 0, 0x118), 0x6fu);

  // A transfer through the driver reaches the same bytes.
  DWORD word = 0x40;
  BTDRV_Transfer(handle, 0, 0x004, FALSE, &word, 4, BTDRV_WIDTH_DWORD);
  EXPECT_EQ(FileWord(card.name, 0x004), 0x40u);
  EXPECT_EQ(BTDRV_ReadReg4(handle), 0x40);

  BTDRV_Close(handle);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(MappingsUnder(root()), 0);
}

TEST_F(BtdrvOnDriverTest, IoSpaceRegistersGoThroughTheRegionFile) {
  const auto card = IoCard("0000:02:04.0");
  MakeTree({card});
  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0), TRUE) << BTDRV_ErrorText;
  EXPECT_EQ(handle->addrSpace[0].fIsMemory, 0u);
  BTDRV_WriteDword(handle, 0, 0x10, 0xa5a5a5a5u);
  EXPECT_EQ(FileWord(card.name, 0x10), 0xa5a5a5a5u);
  EXPECT_EQ(BTDRV_ReadWord(handle, 0, 0x12), 0xa5a5);
  BTDRV_Close(handle);
}

TEST_F(BtdrvOnDriverTest, SecondOpenIsRefusedAsInUseInThisAndAnotherProcess) {
  MakeTree({Bt878()});
  BTDRV_HANDLE held = nullptr;
  ASSERT_EQ(BTDRV_Open(&held, BT8X8_VENDOR_ID, kBt878, 0, 0), TRUE) << BTDRV_ErrorText;

  BTDRV_HANDLE second = reinterpret_cast<BTDRV_HANDLE>(0x1234);
  EXPECT_EQ(BTDRV_Open(&second, BT8X8_VENDOR_ID, kBt878, 0, 0), FALSE);
  EXPECT_STREQ(BTDRV_ErrorText, "error - could not lock device, already in use\n");
  EXPECT_EQ(second, reinterpret_cast<BTDRV_HANDLE>(0x1234));

  ChildProcess other({MUXAPHON_BTDRV_OPENER});
  ASSERT_TRUE(other.started());
  EXPECT_EQ(other.ReadLine(), "error - could not lock device, already in use");
  other.Finish();

  BTDRV_Close(held);
  ChildProcess after({MUXAPHON_BTDRV_OPENER});
  EXPECT_EQ(after.ReadLine(), "opened");
}

TEST_F(BtdrvOnDriverTest, MissingTreeAndMissingCardGiveTheLayersMessages) {
  BTDRV_HANDLE handle = nullptr;
  EXPECT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0), FALSE);
  EXPECT_STREQ(BTDRV_ErrorText, "Cannot open WinDriver device\n");
  MakeTree({Bt878()});
  EXPECT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, Bt8x8ChipOfNumber(848)->wDeviceId, 0, 0), FALSE);
  EXPECT_STREQ(BTDRV_ErrorText, "error - Cannot find PCI card\n");
  EXPECT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 1, 0), FALSE);
  EXPECT_STREQ(BTDRV_ErrorText, "Card out of range of available cards\n");
  EXPECT_EQ(handle, nullptr);
}

// The kernel gives a reader other than root only the first 64 bytes of config (the file still
// says 256); a virtual card with a 64-byte config file is read alike. What lies past them reads
// as all ones, and the trace says why; the card itself still opens (its registration and the
// program read only the first 64 bytes).
TEST_F(BtdrvOnDriverTest, AConfigReadPastWhatTheFileGivesIsAllOnesAndTheTraceSaysWhy) {
  const auto card = Bt878();
  MakeTree({card});
  ASSERT_EQ(::truncate(FileOf(card.name, "config").c_str(), 64), 0);
  EXPECT_EXIT(
      {
        ::setenv("MUXAPHON_DEBUG", "1", 1);
        BTDRV_HANDLE handle = nullptr;
        if (BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0) != TRUE) std::_Exit(3);
        const bool inside = BTDRV_ReadConfigDword(handle, 0x3c) == 0x00000110u;  // line 16, pin A
        const bool straddling = BTDRV_ReadConfigDword(handle, 0x3e) == 0xffffffffu;
        const bool past = BTDRV_ReadConfigDword(handle, 0x40) == 0xffffffffu;
        OutputDebugStringA("BTDRV: after the reads\n");  // takes the last reason onto its line
        BTDRV_Close(handle);
        std::_Exit(inside && straddling && past ? 0 : 4);
      },
      ::testing::ExitedWithCode(0),
      "driver: .*/config gives only 2 of the 4 bytes at 0x3e, so the register reads as all ones .the kernel gives a "
      "user other than root only the first 64 bytes of a card's configuration space; run as root to read further.\n"
      "driver: .*/config gives nothing at 0x40, so the register reads as all ones .*; BTDRV: after the reads");
}

}  // namespace
}  // namespace mx::testing
