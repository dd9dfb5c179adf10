// SPDX-License-Identifier: MIT
// The PCI driver service on a virtual card tree whose files come from the fuzz input: the
// device's vendor, device, irq and resource texts, its configuration space, the sizes of its
// region files, and at most one hostile file (a FIFO in place of a text, resource0 a link out of
// the tree). Then the program's way in (count, open, registers inside the region, resource0
// perhaps truncated while mapped, a second open against the lock, close) and the raw control
// codes with records of the input's making (any location, item list, transfer command and
// address, configuration offset, card and interrupt handle). What must hold: no crash, no hang,
// no access outside a mapping or a buffer, the file outside the tree untouched, and afterwards
// no channel open, no card locked and no region file mapped.

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "btdrv/btdrv.h"
#include "card/chips.h"
#include "driver/pci_driver.h"
#include "driver/pci_regions.h"
#include "mx/device_namespace.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kRegionFiles = 3;

std::string g_root;       // the sysroot
std::string g_deviceDir;  // its one device directory
std::string g_outside;    // a file beside the tree that no input may change
constexpr std::size_t kOutsideBytes = 0x1000;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  fs::remove(path, ignored);  // an earlier input may have left a FIFO or a link there
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// resourceN: missing, the usual 4 KiB, a size of the input's choosing, or a directory.
void MakeRegionFile(const std::string& path, FuzzedDataProvider& input) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return;
    case 3: fs::create_directory(path, ignored); return;
    default: break;
  }
  const bool usual = input.ConsumeBool();
  const auto size = usual ? 0x1000 : input.ConsumeIntegralInRange<std::uintmax_t>(0, 0x3000);
  WriteFile(path, "");
  fs::resize_file(path, size, ignored);
}

// 0 (and most values): none; 1 to 5: a FIFO as vendor, device, irq, resource or config;
// 6 and 7: resource0 a link to the file outside, absolute or through "..".
void MakeHostileFile(FuzzedDataProvider& input) {
  static const char* const kTexts[] = {"vendor", "device", "irq", "resource", "config"};
  const int choice = input.ConsumeIntegralInRange<int>(0, 15);
  std::error_code ignored;
  if (choice >= 1 && choice <= 5) {
    const std::string path = g_deviceDir + "/" + kTexts[choice - 1];
    fs::remove(path, ignored);
    if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
  } else if (choice == 6 || choice == 7) {
    const std::string path = g_deviceDir + "/resource0";
    fs::remove_all(path, ignored);
    // From the device directory, six levels up is the directory that holds the tree.
    const std::string relative = "../../../../../../" + fs::path(g_outside).filename().string();
    fs::create_symlink(choice == 6 ? g_outside : relative, path, ignored);
  }
}

// Each input gets a device directory of its own, made beside the last one and renamed into its
// place, so its inode differs from the last one's: the driver service keeps the identities it
// read for each directory entry and inode for the life of the process, as sysfs never rewrites
// them in place.
void MakeTree(FuzzedDataProvider& input) {
  const std::string dir = g_deviceDir + ".next";
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directory(dir, ignored);
  WriteFile(dir + "/vendor", input.ConsumeRandomLengthString(24));
  WriteFile(dir + "/device", input.ConsumeRandomLengthString(24));
  WriteFile(dir + "/irq", input.ConsumeRandomLengthString(16));
  WriteFile(dir + "/resource", input.ConsumeRandomLengthString(512));
  WriteFile(dir + "/config", input.ConsumeRandomLengthString(300));
  for (unsigned n = 0; n < kRegionFiles; ++n) MakeRegionFile(dir + "/resource" + std::to_string(n), input);
  fs::remove_all(g_deviceDir, ignored);
  fs::rename(dir, g_deviceDir, ignored);
  MakeHostileFile(input);
}

bool OutsideUntouched() {
  std::ifstream in(g_outside, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes == std::string(kOutsideBytes, '\0');
}

int MappedRegionFiles() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find(g_deviceDir) != std::string::npos) ++count;
  }
  return count;
}

// Whether some open file description holds the card's lock (byte 0 of resource0).
bool CardLocked() {
  const int fd = ::open(mx::driver::CardLockFilePath(g_deviceDir).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_len = 1;
  const bool locked = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

// The program's way in: what card control does, within the region the open reported.
void UseThroughLayer(FuzzedDataProvider& input) {
  const DWORD device = g_Bt8x8Chips[input.ConsumeIntegralInRange<int>(0, BT8X8_CHIP_COUNT - 1)].wDeviceId;
  BTDRV_CountCards(BT8X8_VENDOR_ID, device);
  BTDRV_HANDLE card = nullptr;
  if (!BTDRV_Open(&card, BT8X8_VENDOR_ID, device, input.ConsumeIntegralInRange<DWORD>(0, 1),
                  input.ConsumeIntegral<DWORD>())) {
    return;
  }
  // 3: the region file shrinks while mapped; accesses then meet the driver's bus-error handler.
  if (input.ConsumeIntegralInRange<int>(0, 3) == 3) {
    std::error_code ignored;
    fs::resize_file(g_deviceDir + "/resource0", 0, ignored);
  }
  BTDRV_HANDLE second = nullptr;
  if (BTDRV_Open(&second, BT8X8_VENDOR_ID, device, 0, 0)) std::abort();  // the first open holds the lock

  for (int step = 0; step < 16 && input.remaining_bytes() > 0; ++step) {
    const DWORD space = input.ConsumeIntegralInRange<DWORD>(0, BTDRV_SPACES - 1);
    if (!BTDRV_IsSpaceActive(card, space)) continue;
    const DRV_RESOURCE_ITEM& item = card->cardReg.Card.Item[card->addrSpace[space].dwItemIndex];
    const DWORD bytes = item.dwType == DRV_RES_MEMORY ? item.I.Mem.dwBytes : item.I.IO.dwBytes;
    if (bytes < 4) continue;
    const DWORD offset = input.ConsumeIntegralInRange<DWORD>(0, bytes - 4);
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: BTDRV_WriteDword(card, space, offset, BTDRV_ReadDword(card, space, offset) | 0x60); break;
      case 1: BTDRV_WriteWord(card, space, offset, input.ConsumeIntegral<WORD>()); break;
      case 2: BTDRV_WriteByte(card, space, offset, BTDRV_ReadByte(card, space, offset)); break;
      case 3: BTDRV_ReadConfigDword(card, input.ConsumeIntegral<DWORD>()); break;
      case 4:
        BTDRV_WriteConfigDword(card, input.ConsumeIntegralInRange<DWORD>(0, 0x40), input.ConsumeIntegral<DWORD>());
        break;
      default: {
        // Transfers go through the driver, which checks the address itself: any offset.
        std::uint8_t buffer[16];
        BTDRV_Transfer(card, space, input.ConsumeIntegral<DWORD>(), input.ConsumeBool() ? TRUE : FALSE, buffer,
                       input.ConsumeIntegralInRange<DWORD>(0, sizeof buffer),
                       input.ConsumeIntegralInRange<DWORD>(0, 2));
        break;
      }
    }
  }
  BTDRV_Close(card);
}

template <typename Record>
void Fill(Record& record, FuzzedDataProvider& input) {
  std::memset(&record, 0, sizeof record);
  const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(sizeof record);
  if (!bytes.empty()) std::memcpy(&record, bytes.data(), bytes.size());
}

DRV_PCI_LOCATION Location(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return DRV_PCI_LOCATION{1, 5, 0};  // the device of the tree
  DRV_PCI_LOCATION location;
  Fill(location, input);
  return location;
}

// The raw control codes, with records no layer would send. Pointers in them are the test's own
// buffers with sizes that fit, as the record's contract asks of any caller.
void UseRawChannel(FuzzedDataProvider& input) {
  HANDLE channel = CreateFileA("\\\\.\\WINDRVR.vxd", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (channel == INVALID_HANDLE_VALUE) return;
  std::uint8_t buffer[64] = {};
  DWORD value = 0;
  std::vector<std::uint32_t> cardHandles;
  for (int step = 0; step < 12 && input.remaining_bytes() > 0; ++step) {
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: {
        DRV_CARD_INFO_REC info;
        std::memset(&info, 0, sizeof info);
        info.pciSlot = Location(input);
        DeviceIoControl(channel, DRV_CODE_GET_RESOURCES, &info, sizeof info, nullptr, 0, nullptr, nullptr);
        DRV_REGISTRATION_REC reg;
        std::memset(&reg, 0, sizeof reg);
        reg.Card = info.Card;
        DeviceIoControl(channel, DRV_CODE_LOCK_CARD, &reg, sizeof reg, nullptr, 0, nullptr, nullptr);
        if (reg.hCard != 0) cardHandles.push_back(reg.hCard);
        break;
      }
      case 1: {
        DRV_REGISTRATION_REC reg;
        Fill(reg, input);
        reg.Card.dwItems %= DRV_MAX_ITEMS + 5;
        DeviceIoControl(channel, DRV_CODE_LOCK_CARD, &reg, sizeof reg, nullptr, 0, nullptr, nullptr);
        if (reg.hCard != 0) cardHandles.push_back(reg.hCard);
        break;
      }
      case 2: {
        DRV_TRANSFER_CMD cmd;
        Fill(cmd, input);
        cmd.dwBytes %= sizeof buffer + 1;
        if (cmd.cmdTrans != DRV_CMD_IO_WRITE_DWORD_VALUE && cmd.cmdTrans != DRV_CMD_MEM_WRITE_DWORD_VALUE) {
          cmd.Data = reinterpret_cast<DRV_ADDRESS>(buffer);
        }
        DeviceIoControl(channel, DRV_CODE_TRANSFER, &cmd, sizeof cmd, nullptr, 0, nullptr, nullptr);
        break;
      }
      case 3: {
        DRV_CONFIG_REC config;
        Fill(config, input);
        config.pciSlot = Location(input);
        config.pBuffer = &value;
        config.dwBytes = input.ConsumeBool() ? 4 : config.dwBytes % 5;  // the buffer holds 4
        DeviceIoControl(channel, DRV_CODE_CONFIG_ACCESS, &config, sizeof config, nullptr, 0, nullptr, nullptr);
        break;
      }
      case 4: {
        DRV_REGISTRATION_REC reg;
        std::memset(&reg, 0, sizeof reg);
        reg.hCard =
            !cardHandles.empty() && input.ConsumeBool() ? cardHandles.back() : input.ConsumeIntegral<std::uint32_t>();
        DeviceIoControl(channel, DRV_CODE_RELEASE_CARD, &reg, sizeof reg, nullptr, 0, nullptr, nullptr);
        break;
      }
      case 5: {
        DRV_TRANSFER_CMD commands[2];
        Fill(commands, input);
        DRV_INTERRUPT_REC irq;
        Fill(irq, input);
        irq.Cmd = commands;
        irq.dwCmds %= 3;
        DeviceIoControl(channel, DRV_CODE_IRQ_ON, &irq, sizeof irq, nullptr, 0, nullptr, nullptr);
        DeviceIoControl(channel, DRV_CODE_IRQ_OFF, &irq, sizeof irq, nullptr, 0, nullptr, nullptr);
        break;
      }
      case 6: {
        DRV_SCAN_REC scan;
        Fill(scan, input);
        DeviceIoControl(channel, DRV_CODE_FIND_CARDS, &scan, sizeof scan, nullptr, 0, nullptr, nullptr);
        break;
      }
      default: {
        // A record of the wrong size for its code is refused unread.
        DeviceIoControl(channel, input.ConsumeIntegral<DWORD>(), buffer,
                        input.ConsumeIntegralInRange<DWORD>(0, sizeof buffer), nullptr, 0, nullptr, nullptr);
        break;
      }
    }
  }
  CloseHandle(channel);  // releases what the registrations still hold
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
  std::string pattern = base + "/muxaphon-fuzz-driver-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  g_root = pattern;
  g_deviceDir = g_root + "/sys/bus/pci/devices/0000:01:05.0";
  fs::create_directories(g_deviceDir);
  g_outside = g_root + "/../" + fs::path(g_root).filename().string() + "-outside";
  g_outside = fs::weakly_canonical(g_outside).string();
  { std::ofstream(g_outside, std::ios::binary) << std::string(kOutsideBytes, '\0'); }
  setenv("MUXAPHON_SYSROOT", g_root.c_str(), 1);
  mx::kernel::RegisterDevice(mx::driver::kPciDriverDeviceName, mx::driver::CreatePciDriver());
  // The tree goes when the fuzzer ends normally; after a fault it stays beside the input.
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
    fs::remove(g_outside, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  MakeTree(input);
  const int channelsBefore = mx::kernel::OpenChannelCount();
  UseThroughLayer(input);
  UseRawChannel(input);
  if (mx::kernel::OpenChannelCount() != channelsBefore) std::abort();
  if (CardLocked()) std::abort();
  if (!OutsideUntouched()) std::abort();
  if (MappedRegionFiles() != 0) std::abort();
  return 0;
}
