// SPDX-License-Identifier: MIT
// The device channel: CreateFileA reaches a registered device, DeviceIoControl hands it the
// code and the record, CloseHandle closes the channel.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mx/device_namespace.h"

namespace {

// Drives the device namespace end to end with a fake device that writes what happens to it into a
// CallLog. A test opens a device path, which makes the registered EchoDevice hand out an
// EchoChannel; control calls then reach that channel, and closing the handle destroys it. Device
// and channels hold the log by reference, so the log must outlive them: the fixture registers the
// device before each test and unregisters it afterwards, while its log still exists. The counts
// start at zero in each test.
struct CallLog {
  std::vector<DWORD> codes;
  std::vector<DWORD> sizes;
  int opened = 0;
  int closed = 0;
  mx::kernel::ChannelOpenRequest lastRequest;
};

class EchoChannel final : public mx::kernel::DeviceChannel {
 public:
  explicit EchoChannel(CallLog& log) : m_log(log) { ++m_log.opened; }
  ~EchoChannel() override { ++m_log.closed; }
  BOOL Control(DWORD code, void* record, DWORD size) override {
    m_log.codes.push_back(code);
    m_log.sizes.push_back(size);
    // A record under 4 bytes is logged but left alone, since the copy in and out needs a full
    // DWORD; memcpy spares any assumption about the record's alignment.
    if (size >= 4) {  // answers in place: the first word becomes its own complement
      DWORD value;
      std::memcpy(&value, record, 4);
      value = ~value;
      std::memcpy(record, &value, 4);
    }
    return TRUE;
  }

 private:
  CallLog& m_log;
};

class EchoDevice final : public mx::kernel::Device {
 public:
  explicit EchoDevice(CallLog& log, bool refuse = false) : m_log(log), m_refuse(refuse) {}
  std::unique_ptr<mx::kernel::DeviceChannel> OpenChannel(const mx::kernel::ChannelOpenRequest& request) override {
    m_log.lastRequest = request;
    // The request is stored before the refusal, so a refused open can still be inspected, while no
    // EchoChannel is built and opened stays as it was.
    if (m_refuse) return nullptr;
    return std::make_unique<EchoChannel>(m_log);
  }

 private:
  CallLog& m_log;
  bool m_refuse;
};

class DeviceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { mx::kernel::RegisterDevice("ECHO.vxd", std::make_shared<EchoDevice>(log)); }
  void TearDown() override { mx::kernel::UnregisterDevice("ECHO.vxd"); }
  CallLog log;
};

HANDLE Open(const char* name) {
  return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OVERLAPPED, nullptr);
}

TEST_F(DeviceChannelTest, NamesThatReachNoDeviceGiveInvalidHandle) {
  for (const char* name : {"\\\\.\\NOSUCH.vxd", "ECHO.vxd", "\\\\.\\", "\\\\?\\ECHO.vxd", ""}) {
    EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE) << name;
  }
  EXPECT_EQ(CreateFileA(nullptr, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(log.opened, 0);
}

TEST_F(DeviceChannelTest, DeviceNamesMatchWithoutRegardToCase) {
  HANDLE h = Open("\\\\.\\echo.VXD");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(DeviceChannelTest, OpenPassesTheRequestedModesToTheDevice) {
  HANDLE h = Open("\\\\.\\ECHO.vxd");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(log.lastRequest.desiredAccess, GENERIC_READ);
  EXPECT_EQ(log.lastRequest.shareMode, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(log.lastRequest.creationDisposition, OPEN_EXISTING);
  EXPECT_EQ(log.lastRequest.flagsAndAttributes, FILE_FLAG_OVERLAPPED);
  CloseHandle(h);
}

TEST_F(DeviceChannelTest, ControlReachesTheChannelWithCodeRecordAndSize) {
  HANDLE h = Open("\\\\.\\ECHO.vxd");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD record[3] = {0x12345678u, 0, 0};
  // Starts at 99 so that the 0 expected below proves the call wrote it; the answer comes back in
  // the record itself, 0x12345678 as 0xEDCBA987, and no output buffer is given.
  DWORD returned = 99;
  EXPECT_TRUE(DeviceIoControl(h, 0x95382443u, record, sizeof record, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(record[0], ~0x12345678u);
  EXPECT_EQ(returned, 0u);
  ASSERT_EQ(log.codes.size(), 1u);
  EXPECT_EQ(log.codes[0], 0x95382443u);
  EXPECT_EQ(log.sizes[0], sizeof record);
  CloseHandle(h);
}

TEST_F(DeviceChannelTest, CloseHandleClosesTheChannelOnceAndOnlyOnce) {
  // The count is not tied to this test's log, so the test measures the change from its value at
  // the start.
  const int before = mx::kernel::OpenChannelCount();
  HANDLE h = Open("\\\\.\\ECHO.vxd");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(mx::kernel::OpenChannelCount(), before + 1);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(log.closed, 1);
  EXPECT_EQ(mx::kernel::OpenChannelCount(), before);
  // A stale handle must fail for closing and for control alike; codes stays empty, so nothing
  // reached the destroyed channel.
  EXPECT_FALSE(CloseHandle(h));
  DWORD record = 0;
  EXPECT_FALSE(DeviceIoControl(h, 1, &record, 4, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(log.codes.size(), 0u);
}

TEST_F(DeviceChannelTest, RefusingDeviceGivesInvalidHandle) {
  // Registering the name again puts this refusing device in the place of the one from SetUp.
  mx::kernel::RegisterDevice("ECHO.vxd", std::make_shared<EchoDevice>(log, true));
  EXPECT_EQ(Open("\\\\.\\ECHO.vxd"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(log.opened, 0);
}

TEST_F(DeviceChannelTest, EachOpenIsItsOwnChannel) {
  HANDLE a = Open("\\\\.\\ECHO.vxd");
  HANDLE b = Open("\\\\.\\ECHO.vxd");
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_NE(a, b);
  EXPECT_EQ(log.opened, 2);
  CloseHandle(a);
  // Only a's channel is gone; b's must survive until its own handle is closed.
  EXPECT_EQ(log.closed, 1);
  CloseHandle(b);
  EXPECT_EQ(log.closed, 2);
}

#if defined(_WIN32)
// On Windows the namespace holds only what the process registered: every other name, and every
// handle it did not give, is the system's, so a real driver is reached as the program names it.
TEST_F(DeviceChannelTest, OtherNamesAndHandlesGoToTheSystem) {
  char dir[MAX_PATH] = {};
  ASSERT_NE(GetTempPathA(MAX_PATH, dir), 0u);
  const std::string path = std::string(dir) + "mx-channel-" + std::to_string(GetCurrentProcessId()) + ".txt";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  EXPECT_EQ(log.opened, 0);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "x", 1, &written, nullptr)) << "the handle is the system's";
  EXPECT_EQ(GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES, false);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "closed by the system: deleted on close";
  EXPECT_EQ(log.closed, 0);
}
#endif

}  // namespace
