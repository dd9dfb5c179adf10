// The FLTK backend module's entry, shared by the window layer that loads it and the module.
#pragma once

#include <cstddef>

#include "mx/backend.h"

namespace mx::user {

inline constexpr const char* kFltkModuleName = "muxaphon-fltk.so";
inline constexpr const char* kFltkModuleEntry = "muxaphon_create_fltk_backend";

// Opens the display and returns the backend, or null with the reason in `error`
// (e.g. "cannot open display: :5").
using CreateFltkBackendFn = Backend* (*)(BackendHost* host, char* error, std::size_t errorSize);

}  // namespace mx::user
