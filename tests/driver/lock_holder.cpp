// A second process for the lock tests: registers the card named on the command line through the
// driver channel, says "locked" or "refused" on stdout, then holds it until stdin closes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "btdrv/drv_records.h"
#include "driver/pci_scan.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto address = mx::driver::ParsePciAddress(argv[1]);
  if (!address) return 2;
  HANDLE channel = CreateFileA("\\\\.\\WINDRVR.vxd", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (channel == INVALID_HANDLE_VALUE) {
    std::puts("no channel");
    return 1;
  }
  DWORD returned = 0;
  DRV_CARD_INFO_REC info;
  std::memset(&info, 0, sizeof info);
  info.pciSlot = mx::driver::LocationOf(*address);
  DeviceIoControl(channel, DRV_CODE_GET_RESOURCES, &info, sizeof info, nullptr, 0, &returned, nullptr);
  DRV_REGISTRATION_REC reg;
  std::memset(&reg, 0, sizeof reg);
  reg.Card = info.Card;
  DeviceIoControl(channel, DRV_CODE_LOCK_CARD, &reg, sizeof reg, nullptr, 0, &returned, nullptr);
  std::puts(reg.hCard != 0 ? "locked" : "refused");
  std::fflush(stdout);
  char c;
  while (std::fread(&c, 1, 1, stdin) == 1) {
  }
  CloseHandle(channel);
  return 0;
}
