// SPDX-License-Identifier: MIT
// The program's process entry on Windows: its services, then the real module handle and the
// whole command line as the system keeps it, into the same start-up parser as on Linux.
#include "mx/startup.h"
#include "program_start.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/, int nCmdShow) {
  mx::app::InstallProgramServices();
  return mx::framework::StartFromCommandLine(hInstance, ::GetCommandLineA(), nCmdShow);
}
