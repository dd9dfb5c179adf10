// SPDX-License-Identifier: MIT
// Which window system draws the dialogs. The FLTK backend is a module loaded the first time a
// window is created, so the batch modes never load FLTK or X11.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "mx/fltk_module.h"
#include "mx/window_system.h"
#include "window.h"

namespace mx::user {
namespace {

struct BackendState {
  Backend* chosen = nullptr;  // set by UseBackend
  Backend* loaded = nullptr;  // the FLTK module's, once loaded
  bool loadTried = false;
  std::string error;
};

BackendState& State() {
  static BackendState state;
  return state;
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// The build says where the module lies relative to the program: installed, and in the build tree.
void* OpenModule(std::string* error) {
  const std::string dir = ProgramDirectory();
  const std::string candidates[] = {dir + "/" MX_USER_MODULE_DIR "/" MX_USER_MODULE_FILE,
                                    dir + "/" MX_USER_BUILD_MODULE_DIR "/" MX_USER_MODULE_FILE};
  std::string reasons;
  for (const std::string& candidate : candidates) {
    if (access(candidate.c_str(), F_OK) != 0) continue;
    // Lazy binding: binding every function of FLTK, X11 and the C++ run-time up front costs the
    // dialog's start more than a third of what loading them costs. A missing library still fails
    // here; only a function missing from an installed library would show later.
    if (void* module = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL)) return module;
    reasons = dlerror();
  }
  *error = reasons.empty() ? "cannot find the window system module " + candidates[0] + ": reinstall " MX_USER_PRODUCT
                           : "cannot load the window system module: " + reasons;
  return nullptr;
}

Backend* LoadFltkBackend(std::string* error) {
  void* module = OpenModule(error);
  if (module == nullptr) return nullptr;
  auto create = reinterpret_cast<CreateFltkBackendFn>(dlsym(module, kFltkModuleEntry));
  if (create == nullptr) {
    *error = std::string("the window system module has no entry ") + kFltkModuleEntry + ": reinstall " MX_USER_PRODUCT;
    return nullptr;
  }
  char reason[256] = "";
  Backend* backend = create(&WindowInput(), reason, sizeof reason);
  if (backend == nullptr) *error = reason;
  // The module stays loaded: FLTK keeps state for the life of the process.
  return backend;
}

}  // namespace

Backend* CurrentBackend() {
  BackendState& state = State();
  return state.chosen != nullptr ? state.chosen : state.loaded;
}

Backend* AcquireBackend() {
  BackendState& state = State();
  if (state.chosen != nullptr) return state.chosen;
  // Without a display the module is not even loaded; one may be set later.
  const char* display = std::getenv("DISPLAY");
  if (state.loaded == nullptr && (display == nullptr || *display == '\0')) {
    state.error = "cannot open display: DISPLAY is not set";
    return nullptr;
  }
  if (!state.loadTried) {
    state.loadTried = true;
    state.loaded = LoadFltkBackend(&state.error);
  }
  return state.loaded;
}

void UseBackend(Backend* backend) { State().chosen = backend; }

const std::string& WindowSystemError() { return State().error; }

}  // namespace mx::user
