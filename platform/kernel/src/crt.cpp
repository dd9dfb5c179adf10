// SPDX-License-Identifier: MIT
#include <algorithm>

#include "mx/win_crt.h"

// Writes the digits from least to most significant and then reverses them in place, so no length
// is worked out first; -255 in radix 16 gives ffffff01.
char* _itoa(int value, char* buffer, int radix) {
  if (buffer == nullptr) return buffer;
  if (radix < 2 || radix > 36) {
    buffer[0] = '\0';
    return buffer;
  }
  const bool negative = radix == 10 && value < 0;
  // Unsigned arithmetic keeps INT_MIN exact.
  unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  const auto base = static_cast<unsigned>(radix);
  char* out = buffer;
  // The test comes after the body, so zero still yields one digit.
  do {
    const unsigned digit = magnitude % base;
    *out++ = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    magnitude /= base;
  } while (magnitude != 0);
  if (negative) *out++ = '-';
  *out = '\0';
  std::reverse(buffer, out);
  return buffer;
}
