// SPDX-License-Identifier: MIT
// A profile file as the lines it is made of, each kept byte for byte with its own line end and
// classified once; reads and edits both go by that. An edit changes only the lines it must, so
// comments, lines that are no keys, the text above the first section header, blank lines and
// the file's line ends all stay as they were.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mx::kernel {

// What the profile functions trim around names and values: blanks and tabs, nothing else.
inline constexpr std::string_view kProfileBlanks = " \t";
// TEXT without the profile blanks at either end.
std::string ProfileTrimmed(std::string_view text);

class ProfileLines {
 public:
  explicit ProfileLines(const std::string& bytes);

  // Reads see the section headers and key lines alone: a blank line, a comment, a line without
  // '=' (or with nothing before it) and a header that never closes are no entries. The sections
  // of one name read as one; the lines above the first header read as the section "", as "[]" does.
  // The value of the first key line of the key there, without the blanks around it; null if none.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // Each name once, in the spelling and order of its first line; the nameless section is not listed.
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  std::string Bytes() const;  // a CR end an edit put before a blank LF line is written CR LF

  // Replaces the value of the first line of the key in a section of that name (the key keeps
  // its spelling and indentation, "=" loses its blanks); a new key goes behind the last entry of
  // the first section of that name, a new section to the end of the file right behind its last
  // line (no blank line in between, as Windows writes it).
  void SetValue(const std::string& section, const std::string& key, const std::string& value);
  bool DeleteKey(const std::string& section, const std::string& key);  // false if there was none
  bool DeleteSection(const std::string& section);                      // false if there was none

 private:
  // kText: a line without '=' (or with nothing before it), or a header that never closes.
  enum class Kind { kBlank, kComment, kHeader, kKey, kText };
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", "\r", a NUL byte, or nothing on a last line without one
    Kind kind = Kind::kBlank;
    std::string name;  // a header's section name or a key line's key, without blanks around it
  };
  // The lines of one section: behind its header up to the next one. The lines above the first
  // header are the nameless section, which has no header line.
  struct Region {
    bool hasHeader;
    std::size_t first;  // the header line, or 0 for the nameless section
    std::size_t begin;  // its first line behind the header
    std::size_t end;
    std::string name;
  };

  static Line Classified(std::string text, std::string end);
  // Calls visit(line) for each key line of the sections of that name, in file order.
  template <typename Visit>
  void VisitKeys(std::string_view section, Visit visit) const;
  std::vector<Region> Regions() const;
  void Insert(std::size_t at, Line line);

  std::string m_signature;  // a UTF-8 signature in front of the first line: a mark, not text
  std::vector<Line> m_lines;
  std::string m_newLineEnd;  // for new lines: the file's first line end, LF in a file without one
};

}  // namespace mx::kernel
