// SPDX-License-Identifier: MIT
// The framework's standard command ids (resource scripts include this as they would on Windows).
#pragma once

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

// The resource type of dialog init data, which the framework (not the system) sends.
#ifndef RT_DLGINIT
#define RT_DLGINIT MAKEINTRESOURCEA(240)
#endif
