// SPDX-License-Identifier: MIT
#include "driver/access_advice.h"

#include <cstdio>

namespace mx::driver {
namespace {

constexpr unsigned kOwnerRead = 0400, kOwnerWrite = 0200;
constexpr unsigned kGroupRead = 0040, kGroupWrite = 0020;
constexpr unsigned kOtherRead = 0004, kOtherWrite = 0002;

std::string ModeText(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

bool Gives(unsigned mode, unsigned readBit, unsigned writeBit, bool write) {
  return (mode & readBit) != 0 && (!write || (mode & writeBit) != 0);
}

}  // namespace

std::string RightsText(unsigned mode, unsigned readBit, unsigned writeBit) {
  const bool read = (mode & readBit) != 0, write = (mode & writeBit) != 0;
  if (read && write) return "read and write";
  if (read) return "only read";
  if (write) return "only write";
  return "no access";
}

std::string AccessAdviceFor(const FileRights& file, const UserStanding& user, bool write) {
  const std::string mode = "mode " + ModeText(file.mode);
  const std::string wanted = write ? "read and write" : "read";
  // Root is refused by what the bits do not decide (lockdown, a security module), said elsewhere.
  if (user.root) return "";
  if (user.owner) {
    if (!Gives(file.mode, kOwnerRead, kOwnerWrite, write)) {
      return "; you own it, but its " + mode + " gives its owner " + RightsText(file.mode, kOwnerRead, kOwnerWrite) +
             "; run as root";
    }
    return "; you own it and its " + mode + " allows it: something else refuses it (an ACL or a security module)";
  }
  if (user.member) {
    if (!Gives(file.mode, kGroupRead, kGroupWrite, write)) {
      return "; you are in group " + file.group + ", but its " + mode + " gives the group " +
             RightsText(file.mode, kGroupRead, kGroupWrite) + "; run as root";
    }
    return "; you are in group " + file.group + " and its " + mode +
           " allows it: something else refuses it (an ACL or a security module)";
  }
  if (Gives(file.mode, kOtherRead, kOtherWrite, write)) {
    return "; its " + mode + " lets everyone " + wanted +
           " it: something else refuses it (an ACL or a security module)";
  }
  if (file.groupIsRoot || !Gives(file.mode, kGroupRead, kGroupWrite, write)) {
    return "; its " + mode + " gives group " + file.group + " " + RightsText(file.mode, kGroupRead, kGroupWrite) +
           " and everyone else " + RightsText(file.mode, kOtherRead, kOtherWrite) + ": run as root";
  }
  if (user.listedMember) {
    return "; " + user.name + " was added to group " + file.group + " but has not logged in again since: log in again";
  }
  return "; run as root or join group " + file.group + " (sudo adduser " + user.name + " " + file.group +
         ", then log in again; its members can program a chip that writes to the machine's memory: add only users "
         "you would trust with root)";
}

}  // namespace mx::driver
