// SPDX-License-Identifier: MIT
// The process's kernel handles: small numbers that stand for channels and threads.
#pragma once

#include <memory>

#include "mx/win_types.h"

namespace mx::kernel {

// Anything a HANDLE can name. Destroyed when its handle is closed and no call still uses it.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Thread-safe: a call on one thread may use an object while another thread closes its handle;
// the object then lives until that call has returned.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace mx::kernel
