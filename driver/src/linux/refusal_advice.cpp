// SPDX-License-Identifier: MIT
#include "driver/refusal_advice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/access_advice.h"
#include "driver/accounts.h"
#include "driver/bound_driver.h"
#include "driver/lockdown.h"
#include "driver/sysfs_file.h"

namespace mx::driver {
namespace {

// Extends a refusal's remedy with what the user can do about it: gain access to the file, unload
// the kernel driver that holds the card, or leave lockdown. Each helper looks at the system afresh
// and returns an empty string when it has nothing to say, so the results are simply appended, in
// that order. An account without a name is given by its number.
std::string UserName() { return MachineUserName(::geteuid()).value_or(std::to_string(::geteuid())); }

// Who may open the card's file for reading and writing, and how this user becomes one of them.
std::string AccessAdvice(const Sysroot& sysroot, const std::string& path) {
  Refusal why;
  struct stat info {};
  // Without the file's owner and mode no exact advice is possible, and telling root to run as root
  // would be pointless.
  if (!LookAtTreeFile(sysroot, path, TreeFileKind::Any, info, why)) return ::geteuid() == 0 ? "" : "; run as root";
  const Identity me = CurrentIdentity();
  const GroupFile groups = ReadGroupFile(sysroot);
  const GroupEntry* group = GroupById(groups, info.st_gid);
  FileRights file;
  file.mode = info.st_mode;
  // A group missing from the group file still gets a label: gid 0 becomes "root", and gid 44
  // becomes "44".
  file.group = group != nullptr ? group->name : info.st_gid == 0 ? "root" : std::to_string(info.st_gid);
  file.groupIsRoot = info.st_gid == 0;
  UserStanding user;
  user.name = UserName();
  user.root = me.uid == 0;
  user.owner = info.st_uid == me.uid;
  user.member = me.InGroup(info.st_gid);
  // Membership is asked twice, of this process and of the group file: a user added to the group
  // after logging in is listed there while the running process still lacks it.
  user.listedMember = group != nullptr && ListsMember(*group, user.name);
  return AccessAdviceFor(file, user, true);
}

// The kernel driver the device's driver link names, unless it is UIO's, which claims nothing.
std::string BoundDriverAdvice(const Sysroot& sysroot, const std::string& deviceDir) {
  const DriverBinding binding = ReadBoundDriver(sysroot, deviceDir);
  const std::string& name = binding.name;
  const bool named = binding.state == DriverBinding::State::Bound || binding.state == DriverBinding::State::Dangling;
  if (!named || name.empty() || name == "uio_pci_generic") return "";
  return "; the kernel driver " + name + " holds the card: " + UnloadRemedy(name);
}

std::string LockdownAdvice(const Sysroot& sysroot) {
  const LockdownState lockdown = ReadLockdown(sysroot);
  if (!LockdownBlocksRegisters(lockdown)) return "";
  return "; " + LockdownRemedy(lockdown);
}

}  // namespace

void AddAccessAdvice(const Sysroot& sysroot, Refusal& refusal) {
  // Other errors, such as a missing file, are not about rights and keep their remedy unchanged.
  if (refusal.error == EACCES || refusal.error == EPERM) refusal.remedy += AccessAdvice(sysroot, refusal.file);
}

void AddRefusalAdvice(const Sysroot& sysroot, const std::string& deviceDir, Refusal& refusal, bool mapping) {
  AddAccessAdvice(sysroot, refusal);
  if (mapping) refusal.remedy += BoundDriverAdvice(sysroot, deviceDir);
  refusal.remedy += LockdownAdvice(sysroot);
}

}  // namespace mx::driver
