// SPDX-License-Identifier: MIT
// The driver service of the Windows build, under Wine, on card trees this test writes with the
// C++ library's file calls: the card access layer opens a card through "\\.\WINDRVR.vxd", its
// registers are the bytes of resource0 through a shared view, the card is held by one handle at
// a time, and a garbled tree gives no card and is left as it was. FIFOs and links, which only
// the Linux side can make, are made by the run (see FifoTreeRoot); files shrinking under a view
// are met from tests/wine.
#include <btdrv/btdrv.h>

#include "win32_tree.h"

namespace mx::testing {
namespace {

TEST_F(Win32DriverTest, OpensABt878WhoseRegistersAreTheBytesOfResource0) {
  MakeBt878();
  EXPECT_EQ(BTDRV_CountCards(BT8X8_VENDOR_ID, kBt878), 1u);
  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0), TRUE) << BTDRV_ErrorText;
  EXPECT_STREQ(BTDRV_ErrorText, "");
  EXPECT_EQ(BTDRV_ReadConfigDword(handle, 0x00), 0x036e109eu);
  EXPECT_EQ(BTDRV_ReadConfigDword(handle, 0x10), 0xe0000008u);
  ASSERT_EQ(BTDRV_IsSpaceActive(handle, 0), TRUE);
  EXPECT_EQ(handle->addrSpace[0].fIsMemory, 1u);

  BTDRV_WriteDword(handle, 0, 0x200, 0x000000b8u);
  EXPECT_EQ(WordAt(ReadAll(card() / "resource0"), 0x200), 0xb8u) << "a store reaches the file";
  // And the file's bytes are the register: written by another handle, read through the view.
  {
    std::fstream file(card() / "resource0", std::ios::binary | std::ios::in | std::ios::out);
    const std::uint32_t enable = 0x6f;
    file.seekp(0x118);
    file.write(reinterpret_cast<const char*>(&enable), 4);
  }
  EXPECT_EQ(BTDRV_ReadDword(handle, 0, 0x118), 0x6fu);
  BTDRV_Close(handle);
  EXPECT_EQ(mx::kernel::OpenChannelCount(), 0);
}

TEST_F(Win32DriverTest, ACardHeldThroughOneHandleIsRefusedToAnotherUntilItIsClosed) {
  MakeBt878();
  BTDRV_HANDLE held = nullptr;
  ASSERT_EQ(BTDRV_Open(&held, BT8X8_VENDOR_ID, kBt878, 0, 0), TRUE) << BTDRV_ErrorText;
  BTDRV_HANDLE second = nullptr;
  EXPECT_EQ(BTDRV_Open(&second, BT8X8_VENDOR_ID, kBt878, 0, 0), FALSE);
  EXPECT_STREQ(BTDRV_ErrorText, "error - could not lock device, already in use\n");
  BTDRV_Close(held);
  ASSERT_EQ(BTDRV_Open(&second, BT8X8_VENDOR_ID, kBt878, 0, 0), TRUE) << BTDRV_ErrorText;
  BTDRV_Close(second);
}

TEST_F(Win32DriverTest, ConfigurationWritesStayInsideTheFile) {
  MakeBt878();
  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0), TRUE) << BTDRV_ErrorText;
  BTDRV_WriteConfigDword(handle, 0x40, 0x12345678u);
  BTDRV_WriteConfigDword(handle, 0x100, 0xffffffffu);  // past the end of a 256-byte space
  BTDRV_Close(handle);
  const std::string config = ReadAll(card() / "config");
  EXPECT_EQ(config.size(), 256u) << "a write past the end must not extend the file";
  EXPECT_EQ(WordAt(config, 0x40), 0x12345678u);
}

// The listing's names reach CreateFileA in the code page, which lacks "０" (U+FF10): a device named
// with it is passed over, not taken for the card whose name has "0" there.
TEST_F(Win32DriverTest, AnEntryNamedWithALookAlikeLetterIsNotTakenForAnother) {
  MakeBt878();
  WriteBt878(devices() / L"0000:01:08.\uff10");
  EXPECT_EQ(BTDRV_CountCards(BT8X8_VENDOR_ID, kBt878), 1u);
}

void DirectoryInPlaceOf(const fs::path& file) {
  fs::remove(file);
  fs::create_directory(file);
}

// What the Linux build refuses, this one refuses too: no card, and the tree as it was.
struct GarbledTree {
  const char* what;
  void (*spoil)(const fs::path& card);
};

const GarbledTree kGarbledTrees[] = {
    {"a resource file that is not hexadecimal", [](const fs::path& c) { WriteAll(c / "resource", "zz yy xx\n"); }},
    {"a vendor file that is a directory", [](const fs::path& c) { DirectoryInPlaceOf(c / "vendor"); }},
    {"a vendor file longer than any attribute",
     [](const fs::path& c) { WriteAll(c / "vendor", std::string(8192, '1')); }},
    {"no config file", [](const fs::path& c) { fs::remove(c / "config"); }},
    {"a config file that is a directory", [](const fs::path& c) { DirectoryInPlaceOf(c / "config"); }},
    {"a resource0 shorter than its region",
     [](const fs::path& c) { WriteAll(c / "resource0", std::string(100, '\0')); }},
    {"a resource0 that is a directory", [](const fs::path& c) { DirectoryInPlaceOf(c / "resource0"); }},
    {"no devices directory", [](const fs::path& c) { fs::remove_all(c.parent_path()); }},
};

TEST_F(Win32DriverTest, AGarbledTreeGivesNoCardAndStaysAsItWas) {
  for (const GarbledTree& tree : kGarbledTrees) {
    SCOPED_TRACE(tree.what);
    RestartDriver();
    fs::remove_all(root / "sys");
    fs::create_directories(devices());
    MakeBt878();
    tree.spoil(card());
    const bool hadResource0 = fs::is_regular_file(card() / "resource0");
    const std::string before = hadResource0 ? ReadAll(card() / "resource0") : std::string();

    BTDRV_HANDLE handle = nullptr;
    EXPECT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0), FALSE);
    EXPECT_NE(std::string(BTDRV_ErrorText), "");
    EXPECT_EQ(handle, nullptr);
    if (hadResource0) {
      EXPECT_EQ(ReadAll(card() / "resource0"), before);
    }
    EXPECT_EQ(mx::kernel::OpenChannelCount(), 0);
  }
}

// A FIFO where a file is expected must neither hang the open nor be read as the file; the run
// makes one in place of each of these files, in a tree of its own (see FifoTreeRoot).
const char* const kFifoInPlaceOf[] = {"vendor", "device", "resource", "config", "resource0"};

TEST_F(Win32FifoTreeTest, AFifoInPlaceOfACardFileGivesNoCardAndDoesNotHang) {
  for (const std::string file : kFifoInPlaceOf) {
    SCOPED_TRACE(file);
    const fs::path tree = root / "cases" / file;
    const fs::path dir = tree / "sys" / "bus" / "pci" / "devices" / kCard;
    // (kernel32 cannot look at a FIFO's attributes under Wine, but opens it, as a pipe.)
    const HANDLE fifo = CreateFileA((dir / file).string().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(fifo, INVALID_HANDLE_VALUE) << "the run makes the FIFO " << (dir / file);
    EXPECT_EQ(GetFileType(fifo), static_cast<DWORD>(FILE_TYPE_PIPE));
    CloseHandle(fifo);
    WriteBt878(dir, file);
    ASSERT_EQ(_putenv_s("MUXAPHON_SYSROOT", tree.string().c_str()), 0);
    BTDRV_HANDLE handle = nullptr;
    EXPECT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0), FALSE);
    EXPECT_EQ(handle, nullptr);
  }
}

// The run links link/.../resource0 to a file outside that tree ("outside", beside it).
TEST_F(Win32FifoTreeTest, ARegionFileThatLeadsOutOfTheTreeIsRefusedAndItsTargetLeftAlone) {
  const fs::path tree = root / "link";
  WriteBt878(tree / "sys" / "bus" / "pci" / "devices" / kCard, "resource0");
  ASSERT_EQ(_putenv_s("MUXAPHON_SYSROOT", tree.string().c_str()), 0);
  BTDRV_HANDLE handle = nullptr;
  if (BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0)) {
    BTDRV_WriteDword(handle, 0, 0x200, 0xb8u);
    BTDRV_Close(handle);
    ADD_FAILURE() << "the card was opened through a link out of its tree";
  }
  EXPECT_EQ(ReadAll(root / "outside"), std::string(4096, '\0'));
}

}  // namespace
}  // namespace mx::testing
