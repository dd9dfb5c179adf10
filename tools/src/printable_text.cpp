// SPDX-License-Identifier: MIT
#include "printable_text.h"

#include <cstdint>
#include <cstdio>

namespace mx::check {

// Makes text of unknown origin fit for display in one pass. Utf8Length judges the sequence at a
// position by its lead byte, its continuation bytes and the decoded value; Printable copies or
// escapes what was measured, then moves on by that length. Utf8Length reads text[at] before it
// compares sizes, so the caller must keep at below text.size(), as Printable's loop does.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length;
  std::uint32_t code;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0u) != 0x80u) return 0;
    // The bytes e2 82 ac give 0x2, then 0x82, then 0x20ac.
    code = (code << 6) | (byte(at + i) & 0x3fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || (code >= 0xd800 && code <= 0xdfff) ||
      code > 0x10ffff) {
    return 0;
  }
  return length;
}

std::string Printable(std::string_view text, bool keepLineFeeds) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
      char hex[8];
      // Through unsigned char first: where char is signed, 0x9b would otherwise widen to ffffff9b.
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
      out += hex;
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text, i);
    const auto c = static_cast<unsigned char>(text[i]);
    // One byte only, so that a valid sequence starting right after a bad byte is still found.
    if (length == 0) {
      escape(i, 1);
      ++i;
      continue;
    }
    // U+0080 to U+009F, C1 controls: some terminals take U+009B as the start of a sequence.
    const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
    const bool c0 = length == 1 && (c < 0x20 || c == 0x7f) && !(keepLineFeeds && c == '\n');
    if (c0 || c1) {
      escape(i, length);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace mx::check
