// SPDX-License-Identifier: MIT
// The Linux start: the command line a Windows process would have been given, built from argv.
#include "afx/app.h"
#include "mx/startup.h"

int mx::framework::StartProgram(int argc, char** argv) {
  static std::string commandLine;  // lives as long as the application object may look at it
  commandLine = BuildCommandLine(argc, argv);
  return StartFromCommandLine(AfxGetInstanceHandle(), commandLine.data(), SW_SHOWNORMAL);
}
