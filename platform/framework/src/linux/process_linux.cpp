// SPDX-License-Identifier: MIT
// The process as Linux describes it: the module handle is a token of our own, the file name is
// glibc's short invocation name.
#include <errno.h>

#include "afx/app.h"
#include "process_module.h"

namespace {

char g_moduleToken;  // its address stands for the program's module, as an HINSTANCE does

}  // namespace

HINSTANCE AfxGetInstanceHandle() { return reinterpret_cast<HINSTANCE>(&g_moduleToken); }

const char* mx::framework::ProcessFileName() { return program_invocation_short_name; }
