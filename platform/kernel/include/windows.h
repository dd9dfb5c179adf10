// SPDX-License-Identifier: MIT
// Our stand-in for the Windows kernel services the program calls. Program code includes
// <windows.h> as it would on Windows; on Linux this header supplies the same names.
#pragma once

#include "mx/win_types.h"
#include "mx/win_error.h"
#include "mx/win_device.h"
#include "mx/win_thread.h"
#include "mx/win_profile.h"
#include "mx/win_crt.h"
#include "mx/win_debug.h"
