// SPDX-License-Identifier: MIT
// A second process for the lock tests: registers the card named on the command line through the
// driver channel, says "locked" or "refused" on stdout, then holds it until stdin closes.
// With --as-nobody it first becomes uid and gid 65534 with no other groups, says whether it may
// still read the card's config file ("can read config"), and takes what any reader may: a read
// lock on its byte 0 ("read-locked config"), which must keep nobody else from the card.
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "btdrv/drv_records.h"
#include "driver/pci_driver.h"
#include "driver/pci_scan.h"
#include "driver/sysroot.h"

namespace {

constexpr uid_t kNobody = 65534;

bool BecomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool asNobody = argc == 3 && std::strcmp(argv[1], "--as-nobody") == 0;
  if (argc != 2 && !asNobody) return 2;
  const char* name = argv[argc - 1];
  auto address = mx::driver::ParsePciAddress(name);
  if (!address) return 2;
  if (asNobody) {
    if (!BecomeNobody()) {
      std::puts("cannot become nobody");
      return 1;
    }
    const std::string config = mx::driver::Sysroot::FromEnvironment().DeviceDir(name) + "/config";
    std::puts(::access(config.c_str(), R_OK) == 0 ? "can read config" : "cannot read config");
    const int reader = ::open(config.c_str(), O_RDONLY | O_CLOEXEC);  // held until the process ends
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 1;
    std::puts(reader >= 0 && ::fcntl(reader, F_OFD_SETLK, &range) == 0 ? "read-locked config" : "no read lock");
  }
  mx::driver::RegisterPciDriver();  // as the program's start-up does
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
