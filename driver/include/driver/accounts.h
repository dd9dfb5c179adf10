// SPDX-License-Identifier: MIT
// Who this process is, and what the account files say about it, for the driver service's advice
// on a refused card and for muxaphon-check alike. The files are read inside the root
// (MUXAPHON_SYSROOT), so a test tree can stage any membership and no link leads out of it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/sysroot.h"

namespace mx::driver {

struct GroupEntry {
  std::string name;
  gid_t gid = 0;
  std::vector<std::string> members;
};

struct GroupFile {
  bool read = false;  // the file could be read at all
  std::string why;    // why not
  std::vector<GroupEntry> groups;
  std::size_t malformedLines = 0;  // lines not of the form name:password:gid:members
};

// The text of a group file, line by line, as glibc's getgrent reads it: empty lines and lines
// beginning with '#' are passed over; every other line has exactly the four fields of group(5)
// and a decimal gid, or it is counted as malformed and passed over.
GroupFile ParseGroupFile(std::string_view text);
// The group file of SYSROOT (its etc/group).
GroupFile ReadGroupFile(const Sysroot& sysroot);

const GroupEntry* GroupById(const GroupFile& file, gid_t gid);
const GroupEntry* GroupByName(const GroupFile& file, std::string_view name);
bool ListsMember(const GroupEntry& group, std::string_view user);

// The name of UID in the passwd file of SYSROOT (name:password:uid:...), when it has one.
std::optional<std::string> UserNameIn(const Sysroot& sysroot, uid_t uid);
// The name of UID on this machine, wherever its accounts come from (NSS), when it has one.
std::optional<std::string> MachineUserName(uid_t uid);

// This process: effective user and its groups as the kernel holds them (set at login).
struct Identity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // the effective group and the supplementary ones
  bool InGroup(gid_t group) const;
};
Identity CurrentIdentity();

}  // namespace mx::driver
