// SPDX-License-Identifier: MIT
// Texts from the system (paths, program names, file contents) may hold any byte. The JSON
// report escapes them as JSON does (check_output.h); the text report shows them through
// Printable, so that no name can send control sequences to the terminal of whoever runs the check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mx::check {

// The length of the UTF-8 sequence at TEXT[AT], or 0 when the bytes there are none.
std::size_t Utf8Length(std::string_view text, std::size_t at);

// TEXT with every byte that does not print written as "\xNN": control characters (C0, DEL, and
// C1 in their UTF-8 form), line feeds unless KEEPLINEFEEDS, and bytes that are not UTF-8.
// Printable UTF-8 stays as it is.
std::string Printable(std::string_view text, bool keepLineFeeds = false);

}  // namespace mx::check
