// SPDX-License-Identifier: MIT
// The program's ANSI code page, Windows-1252, against UTF-16: what MultiByteToWideChar and
// WideCharToMultiByte do with it. The profile service reads and writes UTF-16 files through it,
// the window layer its resources' text.
#pragma once

#include <string>
#include <string_view>

namespace mx::kernel {

// Every byte has a character: Latin-1, the 27 characters of 0x80..0x9F, and the five unassigned
// bytes there as the C1 controls of the same value.
char32_t AnsiToCodePoint(unsigned char c);
// '?' for a character the code page cannot hold (WideCharToMultiByte's default character).
char CodePointToAnsi(char32_t cp);
// A surrogate pair, and a lone surrogate, each become one '?'.
std::string Utf16ToAnsi(std::u16string_view text);

}  // namespace mx::kernel
