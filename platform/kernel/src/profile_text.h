// One profile file's text as sections and keys, parsed and written by SimpleIni.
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
  std::string Serialise();  // drops the helper section it no longer needs

  // The first value of the key, or null; a line without '=' is a key with an empty value.
  const char* Value(const std::string& section, const std::string& key) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(const std::string& section) const;

  void SetValue(const std::string& section, const std::string& key, const std::string& value);
  bool DeleteKey(const std::string& section, const std::string& key);  // false if there was none
  bool DeleteSection(const std::string& section);                      // false if there was none

 private:
  struct Store;
  std::unique_ptr<Store> m_store;
};

}  // namespace mx::kernel
