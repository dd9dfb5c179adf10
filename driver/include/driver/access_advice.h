// SPDX-License-Identifier: MIT
// What a user can do about a file of the card that the kernel would not open for them: one
// sentence, derived from the file's permission bits and the user's standing towards it, so that
// the trace and muxaphon-check say the same and never claim rights the bits do not give.
#pragma once

#include <string>

namespace mx::driver {

// The file as stat gives it, and its group by name (or number).
struct FileRights {
  unsigned mode = 0;  // permission bits; the file type's bits are ignored
  std::string group;
  bool groupIsRoot = false;
};

// Where the user stands: the kernel checks the owner's bits for the owner, else the group's for a
// process that carries the group, else everyone's.
struct UserStanding {
  std::string name;
  bool root = false;
  bool owner = false;
  bool member = false;        // the process carries the file's group
  bool listedMember = false;  // the group file lists the user, but this login predates it
};

// What the bits give one class of users ("no access", "only read", "only write", "read and
// write"), for the class whose read bit is READBIT and write bit is WRITEBIT.
std::string RightsText(unsigned mode, unsigned readBit, unsigned writeBit);

// The advice for a refused open for reading (and, with WRITE, writing): "; ..." or "" where
// there is nothing to add.
std::string AccessAdviceFor(const FileRights& file, const UserStanding& user, bool write);

}  // namespace mx::driver
