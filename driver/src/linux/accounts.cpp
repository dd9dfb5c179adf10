// SPDX-License-Identifier: MIT
#include "driver/accounts.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "driver/tree_io.h"
#include "mx/posix/text.h"

namespace mx::driver {
namespace {

using posix::ForEachLine;

// Account files stay far below this; a larger one is read no further.
constexpr std::size_t kAccountFileLimit = 16u << 20;

// The largest id let through is 0xfffffffe: 4294967294 passes and 4294967295 gives nothing,
// because (gid_t)-1 is the system's "no id" value and must not match a real group or user.
std::optional<gid_t> ParseId(std::string_view text) {
  std::optional<std::uint64_t> value = ParseDecimal(text);
  if (!value || *value > 0xfffffffeu) return std::nullopt;
  return static_cast<gid_t>(*value);
}

}  // namespace

// Sets the read flag even for empty text, so a file without groups differs from one that could not
// be read. A line such as "video:x:44:a,b" becomes the group video with id 44 and members a and b;
// one with three or five fields is counted as malformed and skipped, and parsing goes on.
GroupFile ParseGroupFile(std::string_view text) {
  GroupFile file;
  file.read = true;
  ForEachLine(text, [&](std::string_view line) {
    if (line.empty() || line[0] == '#') return;
    const std::vector<std::string_view> fields = posix::Split(line, ':');
    // The field count is tested first, since fields[2] does not exist on a shorter line.
    const std::optional<gid_t> gid = fields.size() == 4 ? ParseId(fields[2]) : std::nullopt;
    if (!gid || fields[0].empty()) {
      ++file.malformedLines;
      return;
    }
    GroupEntry group{std::string(fields[0]), *gid, {}};
    if (!fields[3].empty()) {
      for (std::string_view member : posix::Split(fields[3], ',')) {
        // An empty name between commas is dropped, so "a,,b" gives two members.
        if (!member.empty()) group.members.emplace_back(member);
      }
    }
    file.groups.push_back(std::move(group));
  });
  return file;
}

GroupFile ReadGroupFile(const Sysroot& sysroot) {
  Refusal why;
  std::optional<std::string> text = ReadTextFile(sysroot, sysroot.GroupFile(), why, kAccountFileLimit);
  if (!text) {
    GroupFile file;
    file.why = why.Text();
    return file;
  }
  return ParseGroupFile(*text);
}

// The first entry in file order wins when an id occurs twice. The pointer leads into the file's
// vector, so it holds only while that GroupFile lives and its groups are not changed.
const GroupEntry* GroupById(const GroupFile& file, gid_t gid) {
  for (const GroupEntry& group : file.groups) {
    if (group.gid == gid) return &group;
  }
  return nullptr;
}

const GroupEntry* GroupByName(const GroupFile& file, std::string_view name) {
  for (const GroupEntry& group : file.groups) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

// Looks only at the names on the group's own line; a user who has the group as primary group need
// not be listed there.
bool ListsMember(const GroupEntry& group, std::string_view user) {
  return std::find(group.members.begin(), group.members.end(), user) != group.members.end();
}

std::optional<std::string> UserNameIn(const Sysroot& sysroot, uid_t uid) {
  Refusal why;
  std::optional<std::string> text = ReadTextFile(sysroot, sysroot.PasswdFile(), why, kAccountFileLimit);
  if (!text) return std::nullopt;
  std::optional<std::string> name;
  ForEachLine(*text, [&](std::string_view line) {
    const std::vector<std::string_view> fields = posix::Split(line, ':');
    // The first matching line wins, as later ones see the name already set. An id that does not
    // parse is an empty optional, which equals no uid.
    if (!name && fields.size() >= 3 && !fields[0].empty() && ParseId(fields[2]) == uid) name = std::string(fields[0]);
  });
  return name;
}

std::optional<std::string> MachineUserName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return std::nullopt;
}

bool Identity::InGroup(gid_t group) const { return std::find(groups.begin(), groups.end(), group) != groups.end(); }

Identity CurrentIdentity() {
  Identity identity;
  identity.uid = ::geteuid();
  identity.gid = ::getegid();
  // POSIX leaves open whether getgroups reports the effective group, so it is put in first and
  // skipped below if it comes again.
  identity.groups.push_back(identity.gid);
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> supplementary(static_cast<std::size_t>(count));
    // If this second call fails, got is -1, the loop does not run and the effective group alone
    // remains.
    const int got = ::getgroups(count, supplementary.data());
    for (int i = 0; i < got; ++i) {
      if (!identity.InGroup(supplementary[static_cast<std::size_t>(i)])) {
        identity.groups.push_back(supplementary[static_cast<std::size_t>(i)]);
      }
    }
  }
  return identity;
}

}  // namespace mx::driver
