// SPDX-License-Identifier: MIT
// A profile file as the lines it is made of, each kept byte for byte with its own line end and
// classified once; reads and edits both go by that. An edit changes only the lines it must, so
// comments, lines that are no keys, the text above the first section header, blank lines and
// the file's line ends all stay as they were.
//
// The parse is bounded by the file: the bytes are kept once, and each line is a small record of
// where it lies in them; a run of lines that are no entries is one record. A file of line ends,
// NUL bytes or other text takes about its own size, one of the shortest key lines ("k=\n") a
// few times its size.
#pragma once

#include <cstddef>
#include <cstdint>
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
  explicit ProfileLines(std::string bytes);

  // A header's name runs from its '[' to the last ']' of its line. Reads see the section
  // headers and key lines alone: a blank line, a comment, a line without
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
  // What a line is to reads: kOther is a blank line, a comment, or (kText, which a line record
  // never holds) a line without '=' or with nothing before it, or a header that never closes.
  enum class Kind : std::uint8_t { kOther, kHeader, kKey, kText };
  // kInside: a run of lines of kind kOther, each with its own end within the run's bytes.
  enum class End : std::uint8_t { kNone, kLf, kCr, kCrLf, kNul, kInside };
  // Eight bytes a line: a line's text is at most the file, which is at most 16 MiB, or a value
  // written, which the same limit bounds.
  struct Line {
    Line(std::size_t textStart, std::size_t textLength, End lineEnd, Kind lineKind, bool inAdded = false)
        : start(static_cast<std::uint32_t>(textStart)),
          length(static_cast<std::uint32_t>(textLength) & ((1u << 25) - 1)),
          end(lineEnd),
          kind(lineKind),
          added(inAdded) {}
    std::uint32_t start;        // where its text begins in Body(), or in m_added
    std::uint32_t length : 25;  // of its text, without its end (a run: all its bytes)
    End end : 3;
    Kind kind : 3;
    bool added : 1;  // a line an edit made
  };
  static_assert(sizeof(Line) == 8);
  struct Entry {
    Kind kind;
    std::string name;  // a header's section name or a key line's key, without blanks around it
  };

  static Entry Classified(std::string_view text);
  std::string_view Text(const Line& line) const;
  std::string Name(const Line& line) const { return Classified(Text(line)).name; }
  static std::string_view EndBytes(End end);
  // The bytes of a kOther record up to the end of its last text line; npos if it has none.
  std::size_t TextEnd(const Line& line) const;
  // A line of new text, kept beside the file's bytes.
  Line Added(const std::string& text, End end, Kind kind);
  // Calls visit(line) for each key line of the sections of that name, in file order.
  template <typename Visit>
  void VisitKeys(std::string_view section, Visit visit) const;
  void Insert(std::size_t at, Line line);

  // The text the lines are found in: the file's bytes, or a UTF-16 file's text in the ANSI code
  // page, one byte a code unit, so that a line's place in it is its place in the file.
  const std::string& Body() const { return m_utf16 ? m_decoded : m_bytes; }
  // TEXT as the file holds it.
  void AppendEncoded(std::string& out, std::string_view text) const;

  std::string m_bytes;      // the file's bytes
  bool m_utf16 = false;     // the file begins with the UTF-16 LE byte-order mark, as Notepad's "Unicode"
  std::string m_decoded;    // a UTF-16 file's text, as Body() says
  std::string m_added;      // the text of the lines edits made
  std::size_t m_bodyStart;  // behind the byte-order mark or a UTF-8 signature: a mark, not text
  std::vector<Line> m_lines;
  End m_newLineEnd = End::kLf;  // for new lines: the file's first line end, LF in a file without one
};

}  // namespace mx::kernel
