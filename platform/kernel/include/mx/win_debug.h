// SPDX-License-Identifier: MIT
// OutputDebugStringA: on Windows the text goes to an attached debugger. Here it goes to stderr,
// and only when MUXAPHON_DEBUG=1, the program's one debug channel; unset, it costs a getenv.
#pragma once

#include "mx/win_types.h"

void OutputDebugStringA(LPCSTR lpOutputString);
