// SPDX-License-Identifier: MIT
// The driver service of the Windows build, under Wine, on card trees this test writes with the
// C++ library's file calls: the card access layer opens a card through "\\.\WINDRVR.vxd", its
// registers are the bytes of resource0 through a shared view, the card is held by one handle at
// a time, and a garbled tree gives no card and is left as it was. (Trees with FIFOs, links and
// files shrinking under a view are made from the Linux side: tests/wine.)
#include <btdrv/btdrv.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "card/chips.h"
#include "driver/pci_driver.h"
#include "mx/device_namespace.h"

namespace fs = std::filesystem;

namespace mx::testing {
namespace {

constexpr DWORD kBt878 = Bt8x8ChipOfNumber(878)->wDeviceId;
constexpr const char* kCard = "0000:01:08.0";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t WordAt(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

class Win32DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int made = 0;
    root = fs::temp_directory_path() /
           ("muxaphon-driver-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    fs::remove_all(root);
    fs::create_directories(devices());
    ASSERT_EQ(_putenv_s("MUXAPHON_SYSROOT", root.string().c_str()), 0);
    mx::kernel::RegisterDevice(mx::driver::kPciDriverDeviceName, mx::driver::CreatePciDriver());
  }
  void TearDown() override {
    mx::kernel::UnregisterDevice(mx::driver::kPciDriverDeviceName);
    _putenv_s("MUXAPHON_SYSROOT", "");
    EXPECT_EQ(mx::kernel::OpenChannelCount(), 0);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path devices() const { return root / "sys" / "bus" / "pci" / "devices"; }
  fs::path card() const { return devices() / kCard; }

  // A Bt878 as sysfs shows one: identity, one memory region of 4 KiB, config space of 256 bytes.
  void MakeBt878() {
    fs::create_directories(card());
    WriteAll(card() / "vendor", "0x109e\n");
    WriteAll(card() / "device", "0x036e\n");
    WriteAll(card() / "irq", "11\n");
    std::string resource;
    char line[80];
    for (int i = 0; i < 13; ++i) {
      std::snprintf(line, sizeof line, "0x%016x 0x%016x 0x%016x\n", i == 0 ? 0xe0000000u : 0u,
                    i == 0 ? 0xe0000fffu : 0u, i == 0 ? 0x40200u : 0u);
      resource += line;
    }
    WriteAll(card() / "resource", resource);
    std::string config(256, '\0');
    const std::uint32_t ids = 0x036e109eu, bar0 = 0xe0000008u;
    std::memcpy(config.data(), &ids, 4);
    std::memcpy(config.data() + 0x10, &bar0, 4);
    WriteAll(card() / "config", config);
    WriteAll(card() / "resource0", std::string(4096, '\0'));
  }

  fs::path root;
};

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

// What the Linux build refuses, this one refuses too: no card, and the tree as it was.
struct GarbledTree {
  const char* what;
  void (*spoil)(const fs::path& card);
};

const GarbledTree kGarbledTrees[] = {
    {"a resource file that is not hexadecimal", [](const fs::path& c) { WriteAll(c / "resource", "zz yy xx\n"); }},
    {"a vendor file that is a directory",
     [](const fs::path& c) {
       fs::remove(c / "vendor");
       fs::create_directory(c / "vendor");
     }},
    {"a vendor file longer than any attribute", [](const fs::path& c) { WriteAll(c / "vendor", std::string(8192, '1')); }},
    {"no config file", [](const fs::path& c) { fs::remove(c / "config"); }},
    {"a config file that is a directory",
     [](const fs::path& c) {
       fs::remove(c / "config");
       fs::create_directory(c / "config");
     }},
    {"a resource0 shorter than its region", [](const fs::path& c) { WriteAll(c / "resource0", std::string(100, '\0')); }},
    {"a resource0 that is a directory",
     [](const fs::path& c) {
       fs::remove(c / "resource0");
       fs::create_directory(c / "resource0");
     }},
    {"no devices directory", [](const fs::path& c) { fs::remove_all(c.parent_path()); }},
};

TEST_F(Win32DriverTest, AGarbledTreeGivesNoCardAndStaysAsItWas) {
  for (const GarbledTree& tree : kGarbledTrees) {
    SCOPED_TRACE(tree.what);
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

}  // namespace
}  // namespace mx::testing
