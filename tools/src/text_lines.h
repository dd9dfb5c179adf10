// SPDX-License-Identifier: MIT
// Taking apart the small texts that sysfs and procfs write: lines, blank-separated words, and
// the line feed at the end.
#pragma once

#include <string_view>

namespace mx::vcard {

// Calls visit(line) for each line of TEXT, without its line feed; the last line needs none.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    visit(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Calls visit(word) for each word of TEXT between blanks, tabs and line feeds.
template <typename Visit>
void ForEachWord(std::string_view text, Visit&& visit) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > begin) visit(text.substr(begin, i - begin));
  }
}

// TEXT without the line feeds and blanks at its end: "0x109e\n" gives "0x109e".
inline std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

}  // namespace mx::vcard
