// SPDX-License-Identifier: MIT
// The advice on a refused open says what the permission bits give, for the owner, a member of
// the file's group and everyone else, and only then what to do.
#include "driver/access_advice.h"

#include <gtest/gtest.h>

#include <string>

namespace mx::driver {
namespace {

TEST(AccessAdvice, RightsAreReadOffTheBitsOfEachClass) {
  struct Case {
    unsigned mode;
    const char* owner;
    const char* group;
    const char* others;
  };
  const Case cases[] = {
      {0600, "read and write", "no access", "no access"},
      {0640, "read and write", "only read", "no access"},
      {0660, "read and write", "read and write", "no access"},
      {0620, "read and write", "only write", "no access"},
      {0606, "read and write", "no access", "read and write"},
      {0444, "only read", "only read", "only read"},
      {0200, "only write", "no access", "no access"},
      {0000, "no access", "no access", "no access"},
      {020660, "read and write", "read and write", "no access"},  // a character device's type bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(RightsText(c.mode, 0400, 0200), c.owner);
    EXPECT_EQ(RightsText(c.mode, 0040, 0020), c.group);
    EXPECT_EQ(RightsText(c.mode, 0004, 0002), c.others);
  }
}

TEST(AccessAdvice, EachStandingGetsTheSentenceItsBitsGive) {
  const std::string join =
      "; run as root or join group muxaphon (sudo adduser ann muxaphon, then log in again; its members can program a "
      "chip that writes to the machine's memory: add only users you would trust with root)";
  const std::string elsewhere = "allows it: something else refuses it (an ACL or a security module)";
  enum Standing { kOwner, kMember, kListed, kOther, kRoot };
  struct Case {
    unsigned mode;
    Standing standing;
    bool groupIsRoot;
    std::string advice;
  };
  const Case cases[] = {
      // A member of the group whose bits give it nothing, or only reading: never "only read" for 0600.
      {0600, kMember, false, "; you are in group muxaphon, but its mode 0600 gives the group no access; run as root"},
      {0640, kMember, false, "; you are in group muxaphon, but its mode 0640 gives the group only read; run as root"},
      {0620, kMember, false, "; you are in group muxaphon, but its mode 0620 gives the group only write; run as root"},
      {0660, kMember, false, "; you are in group muxaphon and its mode 0660 " + elsewhere},
      // Not in the group: joining helps only where the group's bits give what is wanted.
      {0660, kOther, false, join},
      {0660, kListed, false, "; ann was added to group muxaphon but has not logged in again since: log in again"},
      {0600, kOther, false, "; its mode 0600 gives group muxaphon no access and everyone else no access: run as root"},
      {0664, kOther, false, join},  // everyone may read; writing needs the group
      {0660, kOther, true,
       "; its mode 0660 gives group muxaphon read and write and everyone else no access: run as root"},
      {0666, kOther, false,
       "; its mode 0666 lets everyone read and write it: something else refuses it (an ACL or a "
       "security module)"},
      // The owner, by the owner's bits alone.
      {0460, kOwner, false, "; you own it, but its mode 0460 gives its owner only read; run as root"},
      {0600, kOwner, false, "; you own it and its mode 0600 " + elsewhere},
      {0000, kRoot, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " standing " + std::to_string(c.standing));
    FileRights file{c.mode, "muxaphon", c.groupIsRoot};
    UserStanding user;
    user.name = "ann";
    user.root = c.standing == kRoot;
    user.owner = c.standing == kOwner;
    user.member = c.standing == kMember;
    user.listedMember = c.standing == kListed;
    EXPECT_EQ(AccessAdviceFor(file, user, true), c.advice);
  }
}

TEST(AccessAdvice, ReadingAloneAsksOnlyForTheReadBits) {
  FileRights file{0640, "muxaphon", false};
  UserStanding member;
  member.name = "ann";
  member.member = true;
  EXPECT_EQ(AccessAdviceFor(file, member, false),
            "; you are in group muxaphon and its mode 0640 allows it: something else refuses it (an ACL or a security "
            "module)");
  UserStanding other;
  other.name = "ann";
  EXPECT_EQ(AccessAdviceFor(file, other, false),
            "; run as root or join group muxaphon (sudo adduser ann muxaphon, then log in again; its members can "
            "program a chip that writes to the machine's memory: add only users you would trust with root)");
}

}  // namespace
}  // namespace mx::driver
