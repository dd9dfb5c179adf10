// SPDX-License-Identifier: MIT
#include "profile_lines.h"

#include <string_view>
#include <unordered_set>
#include <utility>

#include "mx/code_page.h"
#include "mx/posix/text.h"

namespace mx::kernel {

// Parses profile text into classified lines, answers queries on them, edits them and joins them
// back into bytes. Each line keeps its text and line end as read, so comments, malformed lines and
// mixed line ends survive an edit elsewhere. Queries for keys walk the lines through VisitKeys;
// edits take a snapshot from Regions, whose positions go stale as soon as lines are added or
// erased. A section may occur several times: a read takes its first matching key, a deletion
// covers all its occurrences.
std::string ProfileTrimmed(std::string_view text) { return std::string(posix::Trimmed(text, kProfileBlanks)); }

namespace {

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

char16_t UnitAt(std::string_view bytes, std::size_t at) {
  return static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// One byte a code unit; a surrogate, which has no ANSI form, is '?', so a pair of them is "??",
// as Wine's kernel32 reads it.
std::string UnitByUnit(std::string_view bytes) {
  std::string text(bytes.size() / 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = UnitAt(bytes, 2 * i);
    text[i] = unit >= 0xD800 && unit <= 0xDFFF ? '?' : CodePointToAnsi(unit);
  }
  return text;
}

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
  // Compares in lower case while the caller lists the name as spelt, so Port followed by PORT
  // lists Port alone.
  bool First(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = LowerAscii(c);
    return m_folded.insert(std::move(folded)).second;
  }

 private:
  std::unordered_set<std::string> m_folded;
};

}  // namespace

std::string_view ProfileLines::EndBytes(End end) {
  switch (end) {
    case End::kLf: return "\n";
    case End::kCr: return "\r";
    case End::kCrLf: return "\r\n";
    case End::kNul: return std::string_view("\0", 1);
    case End::kNone:
    case End::kInside: break;
  }
  return {};
}

ProfileLines::Entry ProfileLines::Classified(std::string_view text) {
  Entry entry{Kind::kText, {}};
  const std::size_t first = text.find_first_not_of(kProfileBlanks);
  if (first == std::string_view::npos || text[first] == ';' || text[first] == '#') {
    entry.kind = Kind::kOther;
  } else if (text[first] == '[') {
    // The name runs to the line's last ']', as Windows reads it, so that a name holding ']' is
    // found again; text behind that bracket belongs to no name.
    const std::size_t close = text.rfind(']');
    if (close != std::string_view::npos && close > first) {
      entry.kind = Kind::kHeader;
      entry.name = posix::Trimmed(text.substr(first + 1, close - first - 1), kProfileBlanks);
    }
  } else if (const std::size_t equals = text.find('=', first); equals != std::string_view::npos) {
    entry.name = posix::Trimmed(text.substr(first, equals - first), kProfileBlanks);
    if (!entry.name.empty()) entry.kind = Kind::kKey;
  }
  return entry;
}

std::string_view ProfileLines::Text(const Line& line) const {
  return std::string_view(line.added ? m_added : Body()).substr(line.start, line.length);
}

void ProfileLines::AppendEncoded(std::string& out, std::string_view text) const {
  if (!m_utf16) {
    out += text;
    return;
  }
  for (const char c : text) {
    const char32_t cp = AnsiToCodePoint(static_cast<unsigned char>(c));
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
  }
}

// A NUL byte ends a line as a line end does: what follows it stays readable and is kept.
// A UTF-16 file is read in the ANSI code page, as Windows' ANSI profile functions read one; a
// byte left over behind its last code unit is kept at its end.
ProfileLines::ProfileLines(std::string bytes) : m_bytes(std::move(bytes)) {
  m_utf16 = m_bytes.starts_with(kUtf16LeMark);
  if (m_utf16) {
    m_bodyStart = kUtf16LeMark.size();
    m_decoded = UnitByUnit(std::string_view(m_bytes).substr(m_bodyStart));
  } else {
    m_bodyStart = m_bytes.starts_with(kUtf8Signature) ? kUtf8Signature.size() : 0;
  }
  const std::string_view all(Body());
  bool endSeen = false;
  for (std::size_t start = m_utf16 ? 0 : m_bodyStart; start < all.size();) {
    std::size_t stop = start;
    while (stop < all.size() && all[stop] != '\n' && all[stop] != '\r' && all[stop] != '\0') ++stop;
    End end = End::kNone;
    if (stop < all.size()) {
      if (all[stop] == '\r') end = stop + 1 < all.size() && all[stop + 1] == '\n' ? End::kCrLf : End::kCr;
      else end = all[stop] == '\n' ? End::kLf : End::kNul;
    }
    if (!endSeen && end != End::kNone && end != End::kNul) {
      m_newLineEnd = end;
      endSeen = true;
    }
    Kind kind = Classified(all.substr(start, stop - start)).kind;
    if (kind == Kind::kText) kind = Kind::kOther;
    const std::size_t next = stop + EndBytes(end).size();
    // Lines that are no entries go into one run with their ends: reads never look into them, and
    // a file of line ends would otherwise take a record per byte.
    if (kind == Kind::kOther && end != End::kNone && !m_lines.empty() && m_lines.back().kind == Kind::kOther &&
        m_lines.back().end != End::kNone) {
      m_lines.back() = Line(m_lines.back().start, next - m_lines.back().start, End::kInside, Kind::kOther);
    } else {
      m_lines.emplace_back(start, stop - start, end, kind);
    }
    start = next;
    if (end == End::kNone) break;
  }
}

template <typename Visit>
void ProfileLines::VisitKeys(std::string_view section, Visit visit) const {
  bool inSection = SameName({}, section);
  for (const Line& line : m_lines) {
    if (line.kind == Kind::kHeader) {
      inSection = SameName(Name(line), section);
    } else if (inSection && line.kind == Kind::kKey) {
      visit(line);
    }
  }
}

std::optional<std::string> ProfileLines::Value(std::string_view section, std::string_view key) const {
  std::optional<std::string> value;
  VisitKeys(section, [&](const Line& line) {
    if (value || !SameName(Name(line), key)) return;
    const std::string_view text = Text(line);
    value = ProfileTrimmed(text.substr(text.find('=') + 1));
  });
  return value;
}

std::vector<std::string> ProfileLines::SectionNames() const {
  std::vector<std::string> names;
  NamesSeen seen;
  for (const Line& line : m_lines) {
    if (line.kind != Kind::kHeader) continue;
    std::string name = Name(line);
    if (!name.empty() && seen.First(name)) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> ProfileLines::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  NamesSeen seen;
  VisitKeys(section, [&](const Line& line) {
    std::string name = Name(line);
    if (seen.First(name)) names.push_back(std::move(name));
  });
  return names;
}

// A file as read never holds a CR end right before a blank LF line (the two bytes read as one
// CR LF end); an edit can bring the two together, and that CR ends in CR LF so that the blank
// line reads back as a line of its own. A UTF-16 file's lines that no edit made keep their units.
std::string ProfileLines::Bytes() const {
  std::string bytes(m_bytes, 0, m_bodyStart);
  bytes.reserve(m_bytes.size() + 2 * (m_added.size() + m_lines.size()));
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const Line& line = m_lines[i];
    const std::string_view text = Text(line);
    if (m_utf16 && !line.added) {
      bytes.append(m_bytes, m_bodyStart + 2 * line.start, 2 * line.length);
    } else {
      AppendEncoded(bytes, text);
    }
    AppendEncoded(bytes, EndBytes(line.end));
    if (i + 1 == m_lines.size()) continue;
    const bool endsInCr = line.end == End::kCr || (line.end == End::kInside && text.ends_with('\r'));
    const Line& next = m_lines[i + 1];
    const std::string_view nextBytes = next.length > 0 ? Text(next) : EndBytes(next.end);
    if (endsInCr && nextBytes.starts_with('\n')) AppendEncoded(bytes, "\n");
  }
  if (m_utf16 && (m_bytes.size() - m_bodyStart) % 2 != 0) bytes += m_bytes.back();
  return bytes;
}

ProfileLines::Line ProfileLines::Added(const std::string& text, End end, Kind kind) {
  const std::size_t start = m_added.size();
  m_added += text;
  return Line(start, text.size(), end, kind, true);
}

std::size_t ProfileLines::TextEnd(const Line& line) const {
  if (line.end != End::kInside) {
    return Classified(Text(line)).kind == Kind::kText ? line.length + EndBytes(line.end).size()
                                                      : std::string_view::npos;
  }
  const std::string_view run = Text(line);
  std::size_t textEnd = std::string_view::npos;
  for (std::size_t start = 0; start < run.size();) {
    std::size_t stop = start;
    while (run[stop] != '\n' && run[stop] != '\r' && run[stop] != '\0') ++stop;  // every line of a run has its end
    const std::size_t next = stop + (run[stop] == '\r' && stop + 1 < run.size() && run[stop + 1] == '\n' ? 2 : 1);
    if (Classified(run.substr(start, stop - start)).kind == Kind::kText) textEnd = next;
    start = next;
  }
  return textEnd;
}

void ProfileLines::Insert(std::size_t at, Line line) {
  if (at > 0 && m_lines[at - 1].end == End::kNone) m_lines[at - 1].end = m_newLineEnd;
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), line);
}

void ProfileLines::SetValue(const std::string& section, const std::string& key, const std::string& value) {
  bool inSection = SameName({}, section);
  bool inFirst = inSection;  // in the first section of that name, which a new key joins
  bool found = inSection;
  std::size_t at = 0;                            // behind the last entry of that first section,
  std::size_t atInRun = std::string_view::npos;  // which may end inside the run before `at`
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const Line line = m_lines[i];
    if (line.kind == Kind::kHeader) {
      inSection = SameName(Name(line), section);
      inFirst = inSection && !found;
      if (inFirst) at = i + 1, atInRun = std::string_view::npos;
      found = found || inSection;
      continue;
    }
    if (!inSection) continue;
    if (line.kind == Kind::kKey) {
      const std::string name = Name(line);
      if (SameName(name, key)) {
        const std::string_view text = Text(line);
        const std::string indent(text.substr(0, text.find_first_not_of(kProfileBlanks)));
        m_lines[i] = Added(indent + name + "=" + value, line.end, Kind::kKey);
        return;
      }
      if (inFirst) at = i + 1, atInRun = std::string_view::npos;
    } else if (inFirst) {
      if (const std::size_t textEnd = TextEnd(line); textEnd != std::string_view::npos) at = i + 1, atInRun = textEnd;
    }
  }
  if (found) {
    // A run whose last text line is not its last line is split there, so the key follows that line.
    if (atInRun != std::string_view::npos && atInRun < m_lines[at - 1].length && m_lines[at - 1].end == End::kInside) {
      Line& run = m_lines[at - 1];
      const Line rest(run.start + atInRun, run.length - atInRun, End::kInside, Kind::kOther, run.added);
      run = Line(run.start, atInRun, End::kInside, Kind::kOther, run.added);
      m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), rest);
    }
    Insert(at, Added(key + "=" + value, m_newLineEnd, Kind::kKey));
    return;
  }
  Insert(m_lines.size(), Added("[" + section + "]", m_newLineEnd, Kind::kHeader));
  Insert(m_lines.size(), Added(key + "=" + value, m_newLineEnd, Kind::kKey));
}

bool ProfileLines::DeleteKey(const std::string& section, const std::string& key) {
  bool inSection = SameName({}, section);
  std::size_t kept = 0;
  for (const Line& line : m_lines) {
    if (line.kind == Kind::kHeader) {
      inSection = SameName(Name(line), section);
    } else if (inSection && line.kind == Kind::kKey && SameName(Name(line), key)) {
      continue;
    }
    m_lines[kept++] = line;
  }
  const bool deleted = kept < m_lines.size();
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(kept), m_lines.end());
  return deleted;
}

bool ProfileLines::DeleteSection(const std::string& section) {
  // The lines above the first header are a section of their own only where they hold a key.
  bool inSection = false;
  if (SameName({}, section)) {
    for (const Line& line : m_lines) {
      if (line.kind == Kind::kHeader) break;
      if (line.kind == Kind::kKey) inSection = true;
    }
  }
  std::size_t kept = 0;
  for (const Line& line : m_lines) {
    if (line.kind == Kind::kHeader) inSection = SameName(Name(line), section);
    if (!inSection) m_lines[kept++] = line;
  }
  const bool deleted = kept < m_lines.size();
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(kept), m_lines.end());
  return deleted;
}

}  // namespace mx::kernel
