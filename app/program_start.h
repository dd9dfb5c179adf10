// SPDX-License-Identifier: MIT
// What this program puts in place before the framework starts it, as Windows has it ready when
// a program's entry runs: the driver service behind "\\.\WINDRVR.vxd", told what the card
// control needs of a card, and on Linux the module's resources. The entry (main, WinMain) and
// the test programs' start call it.
#pragma once

namespace mx::app {

void InstallProgramServices();

}  // namespace mx::app
