// SPDX-License-Identifier: MIT
// Taking apart and making the small texts that sysfs, procfs, the account files and the
// settings file hold: lines, fields, words, blanks at the ends, hexadecimal numbers. Plain
// views rather than string streams: streams would bring the locale machinery into the batch
// program's start-up for a few numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mx::posix {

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

// The lines of TEXT, as ForEachLine visits them.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

// One of the blanks of the C locale's isspace (" \t\n\v\f\r"): a test per character, where
// find_first_of would search the set for each.
constexpr bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Calls visit(word) for each word of TEXT between white space.
template <typename Visit>
void ForEachWord(std::string_view text, Visit&& visit) {
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    if (i == text.size()) return;
    const std::size_t start = i;
    while (i < text.size() && !IsWhiteSpace(text[i])) ++i;
    visit(text.substr(start, i - start));
  }
}

// The fields of TEXT between SEPARATORs, empty ones too: "a::b" gives "a", "", "b".
inline std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t at = text.find(separator);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return fields;
    text.remove_prefix(at + 1);
  }
}

// TEXT without the characters of BLANKS at its end.
inline std::string_view WithoutTrailing(std::string_view text, std::string_view blanks) {
  const std::size_t last = text.find_last_not_of(blanks);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// TEXT without the characters of BLANKS at either end.
inline std::string_view Trimmed(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  return first == std::string_view::npos ? std::string_view() : WithoutTrailing(text.substr(first), blanks);
}

// TEXT without the line feeds and blanks at its end, as sysfs ends a value: "0x109e\n" gives "0x109e".
inline std::string_view WithoutLineEnd(std::string_view text) { return WithoutTrailing(text, "\n "); }

// "0x" and VALUE in lower-case hexadecimal digits, at least DIGITS of them.
inline std::string FormatHex(std::uint64_t value, std::size_t digits = 1) {
  std::string reversed;
  do {
    reversed += "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value != 0 || reversed.size() < digits);
  return "0x" + std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace mx::posix
