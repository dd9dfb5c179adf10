// SPDX-License-Identifier: MIT
#include "profile_lines.h"

#include <string_view>
#include <unordered_set>
#include <utility>

#include "mx/posix/text.h"

namespace mx::kernel {

std::string ProfileTrimmed(std::string_view text) { return std::string(posix::Trimmed(text, kProfileBlanks)); }

namespace {

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters match without regard to case; every other byte is taken as it is.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Names as listed: each once, however it is spelt.
class NamesSeen {
 public:
  bool First(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = LowerAscii(c);
    return m_folded.insert(std::move(folded)).second;
  }

 private:
  std::unordered_set<std::string> m_folded;
};

// A NUL byte ends a line as a line end does: what follows it stays readable and is kept.
std::size_t LineEndAt(std::string_view bytes, std::size_t at, std::string& end) {
  while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r' && bytes[at] != '\0') ++at;
  if (at == bytes.size()) {
    end.clear();
  } else if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
    end = "\r\n";
  } else {
    end.assign(1, bytes[at]);
  }
  return at;
}

}  // namespace

ProfileLines::Line ProfileLines::Classified(std::string text, std::string end) {
  Line line{std::move(text), std::move(end), Kind::kText, {}};
  const std::string_view view(line.text);
  const std::size_t first = view.find_first_not_of(kProfileBlanks);
  if (first == std::string_view::npos) {
    line.kind = Kind::kBlank;
  } else if (view[first] == ';' || view[first] == '#') {
    line.kind = Kind::kComment;
  } else if (view[first] == '[') {
    // Text behind the closing bracket belongs to no name.
    const std::size_t close = view.find(']', first);
    if (close != std::string_view::npos) {
      line.kind = Kind::kHeader;
      line.name = ProfileTrimmed(view.substr(first + 1, close - first - 1));
    }
  } else if (const std::size_t equals = view.find('=', first); equals != std::string_view::npos) {
    line.name = ProfileTrimmed(view.substr(first, equals - first));
    if (!line.name.empty()) line.kind = Kind::kKey;
  }
  return line;
}

ProfileLines::ProfileLines(const std::string& bytes) {
  std::string_view rest(bytes);
  if (rest.starts_with(kUtf8Signature)) {
    m_signature = kUtf8Signature;
    rest.remove_prefix(kUtf8Signature.size());
  }
  std::string end;
  for (std::size_t start = 0; start < rest.size();) {
    const std::size_t stop = LineEndAt(rest, start, end);
    if (m_newLineEnd.empty() && !end.empty() && end[0] != '\0') m_newLineEnd = end;
    m_lines.push_back(Classified(std::string(rest.substr(start, stop - start)), end));
    start = stop + end.size();
    if (end.empty()) break;
  }
  if (m_newLineEnd.empty()) m_newLineEnd = '\n';
}

template <typename Visit>
void ProfileLines::VisitKeys(std::string_view section, Visit visit) const {
  bool inSection = SameName({}, section);
  for (const Line& line : m_lines) {
    if (line.kind == Kind::kHeader) {
      inSection = SameName(line.name, section);
    } else if (inSection && line.kind == Kind::kKey) {
      visit(line);
    }
  }
}

std::optional<std::string> ProfileLines::Value(std::string_view section, std::string_view key) const {
  std::optional<std::string> value;
  VisitKeys(section, [&](const Line& line) {
    if (!value && SameName(line.name, key))
      value = ProfileTrimmed(std::string_view(line.text).substr(line.text.find('=') + 1));
  });
  return value;
}

std::vector<std::string> ProfileLines::SectionNames() const {
  std::vector<std::string> names;
  NamesSeen seen;
  for (const Line& line : m_lines) {
    if (line.kind == Kind::kHeader && !line.name.empty() && seen.First(line.name)) names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> ProfileLines::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  NamesSeen seen;
  VisitKeys(section, [&](const Line& line) {
    if (seen.First(line.name)) names.push_back(line.name);
  });
  return names;
}

// A file as read never holds a CR end right before a blank LF line (the two bytes read as one
// CR LF end); an edit can bring the two together, and that CR ends in CR LF so that the blank
// line reads back as a line of its own.
std::string ProfileLines::Bytes() const {
  std::string bytes = m_signature;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const Line& line = m_lines[i];
    bytes += line.text;
    bytes += line.end;
    if (line.end == "\r" && i + 1 < m_lines.size() && m_lines[i + 1].text.empty() && m_lines[i + 1].end == "\n") {
      bytes += '\n';
    }
  }
  return bytes;
}

std::vector<ProfileLines::Region> ProfileLines::Regions() const {
  std::vector<Region> regions{{false, 0, 0, m_lines.size(), {}}};
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    if (m_lines[i].kind != Kind::kHeader) continue;
    regions.back().end = i;
    regions.push_back({true, i, i + 1, m_lines.size(), m_lines[i].name});
  }
  return regions;
}

void ProfileLines::Insert(std::size_t at, Line line) {
  if (at > 0 && m_lines[at - 1].end.empty()) m_lines[at - 1].end = m_newLineEnd;
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void ProfileLines::SetValue(const std::string& section, const std::string& key, const std::string& value) {
  const std::vector<Region> regions = Regions();
  const Region* firstOfName = nullptr;
  for (const Region& region : regions) {
    if (!SameName(region.name, section)) continue;
    if (firstOfName == nullptr) firstOfName = &region;
    for (std::size_t i = region.begin; i < region.end; ++i) {
      Line& line = m_lines[i];
      if (line.kind != Kind::kKey || !SameName(line.name, key)) continue;
      line.text = line.text.substr(0, line.text.find_first_not_of(kProfileBlanks)) + line.name + "=" + value;
      return;
    }
  }
  Line entry{key + "=" + value, m_newLineEnd, Kind::kKey, key};
  if (firstOfName != nullptr) {
    std::size_t at = firstOfName->begin;
    for (std::size_t i = firstOfName->begin; i < firstOfName->end; ++i) {
      if (m_lines[i].kind == Kind::kKey || m_lines[i].kind == Kind::kText) at = i + 1;
    }
    Insert(at, std::move(entry));
    return;
  }
  Insert(m_lines.size(), {"[" + section + "]", m_newLineEnd, Kind::kHeader, section});
  Insert(m_lines.size(), std::move(entry));
}

bool ProfileLines::DeleteKey(const std::string& section, const std::string& key) {
  bool deleted = false;
  const std::vector<Region> regions = Regions();
  for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
    if (!SameName(region->name, section)) continue;
    for (std::size_t i = region->end; i-- > region->begin;) {
      if (m_lines[i].kind != Kind::kKey || !SameName(m_lines[i].name, key)) continue;
      m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
      deleted = true;
    }
  }
  return deleted;
}

bool ProfileLines::DeleteSection(const std::string& section) {
  bool deleted = false;
  const std::vector<Region> regions = Regions();
  for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
    if (!SameName(region->name, section)) continue;
    bool exists = region->hasHeader;
    for (std::size_t i = region->begin; i < region->end && !exists; ++i) exists = m_lines[i].kind == Kind::kKey;
    if (!exists) continue;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(region->first),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(region->end));
    deleted = true;
  }
  return deleted;
}

}  // namespace mx::kernel
