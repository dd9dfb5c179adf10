// SPDX-License-Identifier: MIT
// One profile file's sections and keys as Windows reads them, parsed by SimpleIni.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace mx::kernel {

class ProfileText {
 public:
  ProfileText();
  ~ProfileText();
  ProfileText(const ProfileText&) = delete;
  ProfileText& operator=(const ProfileText&) = delete;

  // False (and the text left empty) when the bytes cannot be parsed at all.
  bool Parse(const std::string& bytes);

  // The first value of the key, or null; a line without '=' is no key.
  const char* Value(const std::string& section, const std::string& key) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(const std::string& section) const;

 private:
  struct Store;
  std::unique_ptr<Store> m_store;
};

}  // namespace mx::kernel
