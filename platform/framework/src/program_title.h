// SPDX-License-Identifier: MIT
// The program's title as the start-up code found it: the default application name.
#pragma once

namespace mx::framework {

void SetProgramTitle(const char* title);
// Empty until the start-up code has run (a test that calls AfxWinMain itself).
const char* GetProgramTitle();

}  // namespace mx::framework
