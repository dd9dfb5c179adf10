// SPDX-License-Identifier: MIT
#include "mx/code_page.h"

#include <array>
#include <cstddef>

namespace mx::kernel {
namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes map to the C1 controls of the same value,
// as MultiByteToWideChar maps them. Every other byte is its own Latin-1 code point.
constexpr std::array<char32_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char kDefaultChar = '?';

}  // namespace

char32_t AnsiToCodePoint(unsigned char c) { return c >= 0x80 && c <= 0x9F ? kHighControls[c - 0x80u] : char32_t{c}; }

char CodePointToAnsi(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  return kDefaultChar;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Every character outside the BMP, paired surrogates included, has no Windows-1252 form.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    }
    out.push_back(c >= 0xD800 && c <= 0xDFFF ? kDefaultChar : CodePointToAnsi(c));
  }
  return out;
}

}  // namespace mx::kernel
