// SPDX-License-Identifier: MIT
// The FLTK backend module's entry, shared by the window layer that loads it and the module.
// The module's file name and where it is installed are the build's to choose: it hands them to
// the window layer as MX_USER_MODULE_FILE, MX_USER_MODULE_DIR (relative to the program's
// directory, installed) and MX_USER_BUILD_MODULE_DIR (the same in the build tree).
#pragma once

#include <cstddef>

#include "mx/backend.h"

namespace mx::user {

inline constexpr const char* kFltkModuleEntry = "mx_user_create_fltk_backend";

// Opens the display and returns the backend, or null with the reason in `error`
// (e.g. "cannot open display: :5").
using CreateFltkBackendFn = Backend* (*)(BackendHost* host, char* error, std::size_t errorSize);

}  // namespace mx::user
