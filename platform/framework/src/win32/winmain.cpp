// SPDX-License-Identifier: MIT
// The Windows process entry: the real module handle and the whole command line as the system
// keeps it, into the same start-up parser as on Linux.
#include "driver/pci_driver.h"
#include "mx/startup.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/, int nCmdShow) {
  // Only for a tree named by MUXAPHON_SYSROOT; otherwise the system's driver answers.
  mx::driver::RegisterPciDriver();
  return mx::framework::StartFromCommandLine(hInstance, ::GetCommandLineA(), nCmdShow);
}
