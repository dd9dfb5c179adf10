// SPDX-License-Identifier: MIT
// The bed's program on the card access layer, run inside the guest:
//   hold VENDOR DEVICE               open the card, say "opened", hold it until killed
//   interrupts VENDOR DEVICE COUNT   on a QEMU edu device: enable, raise COUNT interrupts one
//                                    at a time (register 0x60), count the handler's calls, disable
//   enable VENDOR DEVICE             switch the interrupt on and off: "enabled", "disabled"
//   config VENDOR DEVICE OFFSET      print the configuration dword at OFFSET as 0x%08x
// A failed open prints the layer's message and ends with status 1.
#include <btdrv/btdrv.h>
#include <driver/pci_driver.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

// The edu device's interrupt registers.
constexpr DWORD kEduStatus = 0x24, kEduRaise = 0x60, kEduAcknowledge = 0x64;

struct Handled {
  std::mutex mutex;
  std::condition_variable changed;
  unsigned calls = 0, withStatus = 0;
} g_handled;

// The device keeps its line up until acknowledged: the handler clears what it finds.
void OnInterrupt(BTDRV_HANDLE card, BTDRV_INT_RESULT*) {
  const DWORD status = BTDRV_ReadDword(card, 0, kEduStatus);
  if (status != 0) BTDRV_WriteDword(card, 0, kEduAcknowledge, status);
  std::lock_guard lock(g_handled.mutex);
  ++g_handled.calls;
  if (status != 0) ++g_handled.withStatus;
  g_handled.changed.notify_all();
}

int Interrupts(BTDRV_HANDLE card, unsigned count) {
  if (BTDRV_EnableInterrupt(card, OnInterrupt) != TRUE) {
    std::puts("enable failed");
    return 1;
  }
  std::puts("enabled");
  unsigned raised = 0;
  for (; raised < count; ++raised) {
    BTDRV_WriteDword(card, 0, kEduRaise, 1);
    std::unique_lock lock(g_handled.mutex);
    if (!g_handled.changed.wait_for(lock, std::chrono::seconds(3), [&] { return g_handled.calls > raised; })) {
      ++raised;
      break;
    }
  }
  {  // a handler call too many would come now
    std::unique_lock lock(g_handled.mutex);
    g_handled.changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return g_handled.calls > raised; });
  }
  BTDRV_DisableInterrupt(card);
  std::lock_guard lock(g_handled.mutex);
  std::printf("raised %u handled %u (%u with the device's status set)\n", raised, g_handled.calls,
              g_handled.withStatus);
  std::puts(BTDRV_InterruptEnabled(card) ? "still enabled" : "disabled");
  return g_handled.calls == count && raised == count ? 0 : 1;
}

DWORD Number(const char* text) { return static_cast<DWORD>(std::strtoul(text, nullptr, 0)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  mx::driver::RegisterPciDriver();
  const std::string command = argv[1];
  const DWORD options = command == "config" ? 0 : BTDRV_OPEN_USE_INT;
  BTDRV_HANDLE card = nullptr;
  if (BTDRV_Open(&card, Number(argv[2]), Number(argv[3]), 0, options) != TRUE) {
    std::fputs(BTDRV_ErrorText, stdout);  // ends in a line feed
    return 1;
  }
  int status = 0;
  if (command == "hold") {
    std::puts("opened");
    std::fflush(stdout);
    ::pause();  // until killed: the kernel releases what the process held
  } else if (command == "enable" && argc == 4) {
    const bool enabled = BTDRV_EnableInterrupt(card, OnInterrupt) == TRUE;
    std::puts(enabled ? "enabled" : "enable failed");
    BTDRV_DisableInterrupt(card);
    std::puts(BTDRV_InterruptEnabled(card) ? "still enabled" : "disabled");
    status = enabled ? 0 : 1;
  } else if (command == "interrupts" && argc == 5) {
    status = Interrupts(card, Number(argv[4]));
  } else if (command == "config" && argc == 5) {
    std::printf("0x%08x\n", static_cast<unsigned>(BTDRV_ReadConfigDword(card, Number(argv[4]))));
  } else {
    status = 2;
  }
  BTDRV_Close(card);
  return status;
}
