// SPDX-License-Identifier: MIT
// The tree's root on Windows: what kernel32 resolves it to, so that every file opened below it
// can be checked to resolve below it too (a link in the tree that leads out is refused).
#include <windows.h>

#include <mutex>

#include "driver/sysroot.h"
#include "driver/win32_handle.h"
#include "final_path.h"
#include "kernel_path.h"

namespace mx::driver {

struct Sysroot::Root {
  std::mutex mutex;
  bool looked = false;
  std::wstring resolved;
};

Sysroot::Sysroot(std::string_view root) : m_prefix(root) {
  while (!m_prefix.empty() && (m_prefix.back() == '/' || m_prefix.back() == '\\') && !IsDriveRoot(m_prefix)) {
    m_prefix.pop_back();
  }
  if (confined()) m_root = std::make_shared<Root>();
}

std::wstring Sysroot::ResolvedRoot() const {
  if (!m_root) return std::wstring();
  std::lock_guard lock(m_root->mutex);
  if (!m_root->looked) {
    // The root itself is the user's choice, links and all; only what lies below it is confined.
    Win32Handle dir(::CreateFileW(KernelPath(m_prefix).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (dir.valid()) m_root->resolved = FinalPathOf(dir.get());
    m_root->looked = !m_root->resolved.empty();  // a root that appears later is looked at again
  }
  return m_root->resolved;
}

}  // namespace mx::driver
