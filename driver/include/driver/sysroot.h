// SPDX-License-Identifier: MIT
// The one place that turns MUXAPHON_SYSROOT into the paths the driver reads. The variable names
// a directory that stands for "/"; unset or empty, it is "/", the real machine. On Windows it is a
// Windows path (under Wine, e.g. Z:\tmp\vcard, or in the extended form \\?\Z:\tmp\vcard) and
// the paths below it are joined with '/', which the Windows files turn into '\' where they hand
// a path to kernel32 (driver/src/win32/kernel_path.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include "mx/posix/unique_fd.h"
#endif

namespace mx::driver {

inline constexpr const char* kSysrootVariable = "MUXAPHON_SYSROOT";
// Where a tree keeps its PCI devices and its device nodes, below its root.
inline constexpr const char* kPciDevicesPath = "sys/bus/pci/devices";
inline constexpr const char* kDevPath = "dev";

// The directory MUXAPHON_SYSROOT names; empty when the variable is unset or empty.
std::string SysrootFromEnvironment();

class Sysroot {
 public:
  explicit Sysroot(std::string_view root);
  // The tree MUXAPHON_SYSROOT names, else "/".
  static Sysroot FromEnvironment();

  // The root as given ("/" for the real machine).
  std::string root() const { return m_prefix.empty() ? std::string("/") : m_prefix; }
  std::string PciDevicesDir() const { return m_prefix + "/" + kPciDevicesPath; }
  std::string DeviceDir(std::string_view deviceName) const;
  // A node under dev/, such as an interrupt device "uio0".
  std::string DevNode(std::string_view name) const;
  // Where the kernel shows its lockdown state, and the account files.
  std::string LockdownFile() const { return m_prefix + "/sys/kernel/security/lockdown"; }
  std::string GroupFile() const { return m_prefix + "/etc/group"; }
  std::string PasswdFile() const { return m_prefix + "/etc/passwd"; }

  // A tree other than "/" keeps every path inside itself: no link, absolute or through "..",
  // leads out, and magic links (/proc/self/fd/N) are not followed. "/" follows its own links
  // as the kernel lays them out.
  bool confined() const { return !m_prefix.empty(); }

#if defined(_WIN32)
  // The root as kernel32 resolves it, links and all (L"\\?\Z:\tmp\vcard"), looked up on first
  // use; a file opened in the tree must resolve below it. Empty when the root cannot be opened.
  std::wstring ResolvedRoot() const;
#else
  // open(2) of PATH (one of the paths above, or below them) with FLAGS | O_CLOEXEC. Inside a
  // confined tree the directories on the way resolve through openat2 with RESOLVE_IN_ROOT |
  // RESOLVE_NO_MAGICLINKS from the root, and a file that is itself a link is refused (ELOOP).
  // -1 with errno on failure: ENOSYS where the kernel has no openat2, EXDEV for a path that
  // does not lie under the root.
  int Open(std::string_view path, int flags) const;

 private:
  int OpenInRoot(const std::string& inside, int flags) const;
  // The root's O_PATH descriptor, looked up on first use (see sysroot.cpp).
  const posix::UniqueFd& RootDescriptor() const;
#endif

 private:
  struct Root;                   // shared by the copies of one Sysroot
  std::string m_prefix;          // the root without trailing slashes; empty for "/"
  std::shared_ptr<Root> m_root;  // when confined
};

}  // namespace mx::driver
