// SPDX-License-Identifier: MIT
#include "profile_text.h"

// Narrow text in the ANSI code page, taken byte for byte. Debian's header keeps the template
// bodies behind SI_IMPLEMENTATION for its 64-bit library; compiling them here serves every
// build, the 32-bit one included.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>


#include "profile_lines.h"

namespace mx::kernel {
namespace {

template <typename Names>
void SortInFileOrder(Names& names) {
  names.sort(CSimpleIniA::Entry::LoadOrder());
}

}  // namespace

struct ProfileText::Store {
  // Not UTF-8 (bytes stay bytes); duplicate keys kept, the first one is read, as Windows
  // reads; no multi-line values, which Windows does not know.
  CSimpleIniA ini{false, true, false};
};

ProfileText::ProfileText() : m_store(std::make_unique<Store>()) {}
ProfileText::~ProfileText() = default;

// The parser sees only the lines that are entries, so that what it reads and what a rewrite
// changes are the same lines (see ProfileLines).
bool ProfileText::Parse(const std::string& bytes) {
  if (m_store->ini.LoadData(ProfileLines(bytes).HeadersAndKeys()) < 0) {
    m_store->ini.Reset();
    return false;
  }
  return true;
}

const char* ProfileText::Value(const std::string& section, const std::string& key) const {
  return m_store->ini.GetValue(section.c_str(), key.c_str(), nullptr);
}

std::vector<std::string> ProfileText::SectionNames() const {
  CSimpleIniA::TNamesDepend sections;
  m_store->ini.GetAllSections(sections);
  SortInFileOrder(sections);
  std::vector<std::string> names;
  for (const auto& entry : sections) {
    // The nameless section holds the lines above the first header, which no name reaches.
    if (entry.pItem[0] != '\0') names.emplace_back(entry.pItem);
  }
  return names;
}

std::vector<std::string> ProfileText::KeyNames(const std::string& section) const {
  std::vector<std::string> names;
  CSimpleIniA::TNamesDepend keys;
  m_store->ini.GetAllKeys(section.c_str(), keys);
  SortInFileOrder(keys);
  for (const auto& entry : keys) names.emplace_back(entry.pItem);
  return names;
}

}  // namespace mx::kernel
