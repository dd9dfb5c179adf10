// SPDX-License-Identifier: MIT
// A card tree written with the C++ library's file calls, MUXAPHON_SYSROOT pointing at it, and
// the driver service registered in the program's device namespace: the Windows build's driver
// tests under Wine.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "card/chips.h"
#include "driver/pci_driver.h"
#include "mx/device_namespace.h"

namespace mx::testing {

namespace fs = std::filesystem;

inline constexpr DWORD kBt878 = Bt8x8ChipOfNumber(878)->wDeviceId;
inline constexpr const char* kCard = "0000:01:08.0";

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t WordAt(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

class Win32DriverTest : public ::testing::Test {
 protected:
  // ROOT: the tree's root; by default a new directory in the temporary directory.
  explicit Win32DriverTest(fs::path treeRoot = fs::path()) : root(std::move(treeRoot)) {}

  void SetUp() override {
    static int made = 0;
    if (root.empty()) {
      root = fs::temp_directory_path() /
             ("muxaphon-driver-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
      fs::remove_all(root);
      ownRoot = true;
    }
    fs::remove_all(root / "sys");
    fs::create_directories(devices());
    ASSERT_EQ(_putenv_s("MUXAPHON_SYSROOT", root.string().c_str()), 0);
    mx::kernel::RegisterDevice(mx::driver::kPciDriverDeviceName, mx::driver::CreatePciDriver());
  }
  void TearDown() override {
    mx::kernel::UnregisterDevice(mx::driver::kPciDriverDeviceName);
    _putenv_s("MUXAPHON_SYSROOT", "");
    EXPECT_EQ(mx::kernel::OpenChannelCount(), 0);
    std::error_code ignored;
    fs::remove_all(ownRoot ? root : root / "sys", ignored);
  }

  fs::path devices() const { return root / "sys" / "bus" / "pci" / "devices"; }
  fs::path card() const { return devices() / kCard; }

  // A Bt878 as sysfs shows one: identity, one memory region of 4 KiB, config space of 256 bytes
  // with memory decoding and bus master on.
  void MakeBt878() { WriteBt878(card()); }

  // The same in DIR, leaving out the file named SKIP (a FIFO the run made stands there).
  static void WriteBt878(const fs::path& dir, const std::string& skip = std::string()) {
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& bytes) {
      if (name != skip) WriteAll(dir / name, bytes);
    };
    write("vendor", "0x109e\n");
    write("device", "0x036e\n");
    write("irq", "11\n");
    std::string resource;
    char line[80];
    for (int i = 0; i < 13; ++i) {
      std::snprintf(line, sizeof line, "0x%016x 0x%016x 0x%016x\n", i == 0 ? 0xe0000000u : 0u,
                    i == 0 ? 0xe0000fffu : 0u, i == 0 ? 0x40200u : 0u);
      resource += line;
    }
    write("resource", resource);
    std::string config(256, '\0');
    const std::uint32_t ids = 0x036e109eu, command = 0x0006u, bar0 = 0xe0000008u;  // memory decoding on
    std::memcpy(config.data(), &ids, 4);
    std::memcpy(config.data() + 4, &command, 2);
    std::memcpy(config.data() + 0x10, &bar0, 4);
    write("config", config);
    write("resource0", std::string(4096, '\0'));
  }

  fs::path root;
  bool ownRoot = false;
};

// The tree root the run made FIFOs in, from Linux ($MUXAPHON_TEST_FIFO_ROOT): dev/uio0, and for
// each FILE of the hostile cases, cases/FILE/sys/bus/pci/devices/0000:01:08.0/FILE.
inline fs::path FifoTreeRoot() {
  const char* root = std::getenv("MUXAPHON_TEST_FIFO_ROOT");
  return root != nullptr ? fs::path(root) : fs::path();
}

// A tree in that root.
class Win32FifoTreeTest : public Win32DriverTest {
 protected:
  Win32FifoTreeTest() : Win32DriverTest(FifoTreeRoot()) {}
  void SetUp() override {
    ASSERT_FALSE(root.empty()) << "MUXAPHON_TEST_FIFO_ROOT is not set (a ctest fixture makes the FIFOs)";
    Win32DriverTest::SetUp();
  }
};

}  // namespace mx::testing
