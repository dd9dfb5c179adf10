// SPDX-License-Identifier: MIT
// Builds a virtual card tree under a descriptor of its root, so that no symbolic link is ever
// followed on the way: a user who can write in or beside the directory cannot send root's writes
// elsewhere by swapping a directory for a link while the tree is made.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mx/posix/unique_fd.h"

namespace mx::vcard {

class TreeBuilder {
 public:
  // Opens DIR itself, never through a link, and only when this user owns it.
  static std::optional<TreeBuilder> Open(const std::string& dir, std::string& why);

  // RELATIVE is a path below the root, "a/b/c"; no component may be a link or "..".
  bool MakeDirectories(std::string_view relative, std::string& why) const;
  bool WriteFile(std::string_view relative, const void* data, std::size_t size, std::string& why) const;
  bool WriteText(std::string_view relative, const std::string& text, std::string& why) const {
    return WriteFile(relative, text.data(), text.size(), why);
  }
  // An empty file of SIZE bytes (the registers of a region, zero at power-on).
  bool MakeSizedFile(std::string_view relative, off_t size, std::string& why) const;
  bool MakeFifo(std::string_view relative, mode_t mode, std::string& why) const;
  // A character device of exactly MODE's permissions, whatever the umask takes away.
  bool MakeCharacterDevice(std::string_view relative, unsigned major, unsigned minor, mode_t mode,
                           std::string& why) const;
  bool MakeLink(std::string_view relative, const std::string& target, std::string& why) const;

  const std::string& path() const { return m_path; }

 private:
  TreeBuilder(posix::UniqueFd root, std::string path) : m_root(std::move(root)), m_path(std::move(path)) {}
  // The directory that holds RELATIVE's last component, opened component by component; with
  // CREATE the missing ones are made. LEAF is set to that last component.
  posix::UniqueFd OpenParent(std::string_view relative, bool create, std::string& leaf, std::string& why) const;
  posix::UniqueFd CreateFile(std::string_view relative, std::string& why) const;

  posix::UniqueFd m_root;
  std::string m_path;
};

}  // namespace mx::vcard
