// SPDX-License-Identifier: MIT
// The process as Windows describes it: the program's module and its file name.
#include <string>

#include "afx/app.h"
#include "process_module.h"

HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandleA(nullptr); }

const char* mx::framework::ProcessFileName() {
  static const std::string name = [] {
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path, n < MAX_PATH ? n : 0);
    const std::size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? full : full.substr(slash + 1);
  }();
  return name.c_str();
}
