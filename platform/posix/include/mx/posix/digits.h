// SPDX-License-Identifier: MIT
// Unsigned numbers as sysfs and procfs write them: digits only, no sign, no blanks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mx::posix {

// The digits of base 10 or 16 (either case); nothing for an empty text, a foreign character,
// or more digits than 64 bits always hold.
inline std::optional<std::uint64_t> ParseDigits(std::string_view digits, unsigned base) {
  if (digits.empty() || digits.size() > (base == 16 ? 16u : 19u)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

}  // namespace mx::posix
