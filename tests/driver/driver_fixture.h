// SPDX-License-Identifier: MIT
// A virtual card tree in a temporary directory, MUXAPHON_SYSROOT pointing at it, and the driver
// service reached the way the card access layer reaches it: CreateFileA and DeviceIoControl.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "btdrv/drv_records.h"
#include "card/chips.h"
#include "driver/pci_scan.h"
#include "temp_tree.h"
#include "tools/vcard_tree.h"

namespace mx::testing {

// The Bt878, the chip most cases use.
inline constexpr DWORD kBt878 = Bt8x8ChipOfNumber(878)->wDeviceId;

// One driver channel, closed with the object.
class Channel {
 public:
  Channel()
      : m_handle(CreateFileA("\\\\.\\WINDRVR.vxd", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr)) {}
  ~Channel() { Close(); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
  void Close() {
    if (valid()) CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
  }

  template <typename Record>
  BOOL Call(DWORD code, Record& record) {
    DWORD returned = 0;
    return DeviceIoControl(m_handle, code, &record, sizeof record, nullptr, 0, &returned, nullptr);
  }

  DRV_SCAN_REC Scan(std::uint32_t vendor, std::uint32_t device) {
    DRV_SCAN_REC scan;
    std::memset(&scan, 0, sizeof scan);
    scan.dwVendorId = vendor;
    scan.dwDeviceId = device;
    Call(DRV_CODE_FIND_CARDS, scan);
    return scan;
  }

  DRV_CARD_INFO_REC Resources(const DRV_PCI_LOCATION& location) {
    DRV_CARD_INFO_REC info;
    std::memset(&info, 0, sizeof info);
    info.pciSlot = location;
    Call(DRV_CODE_GET_RESOURCES, info);
    return info;
  }

  // Registers the card as the card access layer does: its resource list, handed back.
  DRV_REGISTRATION_REC Lock(const DRV_RESOURCE_LIST& items) {
    DRV_REGISTRATION_REC reg;
    std::memset(&reg, 0, sizeof reg);
    reg.Card = items;
    Call(DRV_CODE_LOCK_CARD, reg);
    return reg;
  }

  // Registers the card at the PCI address NAME as the card access layer does: its resources,
  // then the lock on them.
  DRV_REGISTRATION_REC Register(const std::string& name);

  void Release(DRV_REGISTRATION_REC& reg) { Call(DRV_CODE_RELEASE_CARD, reg); }

  std::uint32_t ReadConfig(const DRV_PCI_LOCATION& location, std::uint32_t offset) {
    std::uint32_t value = 0x5a5a5a5au;
    DRV_CONFIG_REC rec;
    std::memset(&rec, 0, sizeof rec);
    rec.pciSlot = location;
    rec.pBuffer = &value;
    rec.dwOffset = offset;
    rec.dwBytes = 4;
    rec.fIsRead = 1;
    Call(DRV_CODE_CONFIG_ACCESS, rec);
    return value;
  }

  void WriteConfig(const DRV_PCI_LOCATION& location, std::uint32_t offset, std::uint32_t value) {
    DRV_CONFIG_REC rec;
    std::memset(&rec, 0, sizeof rec);
    rec.pciSlot = location;
    rec.pBuffer = &value;
    rec.dwOffset = offset;
    rec.dwBytes = 4;
    rec.fIsRead = 0;
    Call(DRV_CODE_CONFIG_ACCESS, rec);
  }

  // One transfer command; DATA is the buffer (or the value for commands 15 and 35).
  BOOL Transfer(std::uint32_t code, std::uint64_t address, std::uint32_t bytes, std::uintptr_t data,
                std::uint32_t autoinc = 1) {
    DRV_TRANSFER_CMD cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.cmdTrans = code;
    cmd.dwPort = static_cast<DRV_ADDRESS>(address);
    cmd.dwBytes = bytes;
    cmd.fAutoinc = autoinc;
    cmd.Data = data;
    return Call(DRV_CODE_TRANSFER, cmd);
  }

 private:
  HANDLE m_handle;
};

inline DRV_PCI_LOCATION LocationOf(const std::string& name) {
  return mx::driver::LocationOf(*mx::driver::ParsePciAddress(name));
}

inline DRV_REGISTRATION_REC Channel::Register(const std::string& name) {
  return Lock(Resources(LocationOf(name)).Card);
}

inline mx::vcard::VirtualCard Bt878(unsigned position = 0) {
  return mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), position);
}

// A card whose register space 0 is an I/O range of 256 ports.
inline mx::vcard::VirtualCard IoCard(const std::string& name, std::uint64_t port = 0xd000) {
  mx::vcard::VirtualCard card;
  card.name = name;
  card.device = kBt878;
  card.regions.push_back({0, true, port, 0x100, false});
  card.irq = 10;
  return card;
}

// A tree with its cards, and helpers to read and change their files.
class DriverTest : public ::testing::Test {
 protected:
  DriverTest() : m_sysroot(m_dir.path() + "/root") {}

  void MakeTree(const std::vector<mx::vcard::VirtualCard>& cards) {
    std::string why;
    ASSERT_TRUE(mx::vcard::CreateTree(root(), cards, false, why)) << why;
  }
  std::string root() const { return m_dir.path() + "/root"; }
  std::string DeviceDir(const std::string& name) const { return mx::vcard::DeviceDir(root(), name); }
  std::string FileOf(const std::string& name, const std::string& file) const { return DeviceDir(name) + "/" + file; }
  // The process's descriptors once a channel has scanned the tree and closed: those the service
  // keeps for the tree (its root, its devices directory as last listed) are among them, so that
  // what a later count finds beyond them is what channels and registrations left behind.
  int SettledDescriptors();

 private:
  TempDir m_dir;
  ScopedSysroot m_sysroot;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& text);
std::vector<std::uint8_t> ReadBytes(const std::string& path, std::size_t offset, std::size_t count);
void WriteBytes(const std::string& path, std::size_t offset, const void* data, std::size_t count);

// Descriptors and mappings of this process that point into DIR.
int OpenDescriptorsUnder(const std::string& dir);
int MappingsUnder(const std::string& dir);
int OpenDescriptors();

}  // namespace mx::testing
