// SPDX-License-Identifier: MIT
// A second process for the lock tests: opens the first Bt878 through the card access layer and
// prints "opened" or the layer's message, then ends (the kernel releases what it held).
#include <btdrv/btdrv.h>
#include <card/chips.h>

#include <cstdio>
#include <cstring>

#include "driver/pci_driver.h"

int main() {
  mx::driver::RegisterPciDriver();  // as the program's start-up does
  BTDRV_HANDLE handle = nullptr;
  if (BTDRV_Open(&handle, BT8X8_VENDOR_ID, Bt8x8ChipOfNumber(878)->wDeviceId, 0, 0) == TRUE) {
    std::puts("opened");
    BTDRV_Close(handle);
    return 0;
  }
  std::fputs(BTDRV_ErrorText, stdout);  // ends in a line feed
  return 1;
}
