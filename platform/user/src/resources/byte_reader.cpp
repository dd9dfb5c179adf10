// SPDX-License-Identifier: MIT
#include "byte_reader.h"

#include <algorithm>
#include <cstring>

namespace mx::user::detail {

// Decodes resource bytes by advancing one position and clearing ok_ at the first shortfall. Words
// are read through Fixed, and the wider numbers and texts are built from words, so they share its
// bounds check. Counts are compared with Remaining() instead of being added to pos_, a sum that
// could overflow.
bool ByteReader::Fixed(void* out, std::size_t count) {
  if (!ok_ || count > Remaining()) {
    ok_ = false;
    return false;
  }
  std::memcpy(out, bytes_.data() + pos_, count);
  pos_ += count;
  return true;
}

bool ByteReader::Word(WORD& out) {
  BYTE b[2];
  if (!Fixed(b, sizeof b)) return false;
  out = static_cast<WORD>(b[0] | (b[1] << 8));
  return true;
}

bool ByteReader::Short(short& out) {
  WORD w = 0;
  if (!Word(w)) return false;
  out = static_cast<short>(w);
  return true;
}

bool ByteReader::Dword(DWORD& out) {
  WORD lo = 0, hi = 0;
  if (!Word(lo) || !Word(hi)) return false;
  // The low word comes first: 0x5678 then 0x1234 gives 0x12345678. Widening before the shift keeps
  // it unsigned.
  out = static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
  return true;
}

bool ByteReader::Skip(std::size_t count) {
  if (!ok_ || count > Remaining()) {
    ok_ = false;
    return false;
  }
  pos_ += count;
  return true;
}

bool ByteReader::Take(std::size_t count, std::span<const BYTE>& out) {
  if (!ok_ || count > Remaining()) {
    ok_ = false;
    return false;
  }
  out = bytes_.subspan(pos_, count);
  pos_ += count;
  return true;
}

bool ByteReader::Align(std::size_t alignment) {
  const std::size_t misalign = pos_ % alignment;
  // Padding may be missing at the very end of the data; only a later read can fail.
  return misalign == 0 || Skip(std::min(alignment - misalign, Remaining()));
}

bool ByteReader::Text(std::u16string& out) {
  out.clear();
  for (WORD c = 0; Word(c);) {
    if (c == 0) return true;
    out.push_back(static_cast<char16_t>(c));
  }
  // The data ended before the terminator; out keeps the characters read so far.
  return false;
}

bool ByteReader::NumberOrText(ResourceId& out) {
  WORD first = 0;
  if (!Word(first)) return false;
  if (first == 0xFFFF) {
    WORD number = 0;
    if (!Word(number)) return false;
    out = ResourceId::Number(number);
    return true;
  }
  if (first == 0) {
    out = ResourceId::Number(0);
    return true;
  }
  // The first word is already consumed, so it starts the text and Text adds the rest.
  out = ResourceId{false, 0, {static_cast<char16_t>(first)}};
  std::u16string rest;
  if (!Text(rest)) return false;
  out.text += rest;
  return true;
}

bool ByteReader::TextOrNumber(ResourceId& out) {
  // This has to look before reading: a single 0 and 0xFFFF followed by 0 both come back as number
  // 0.
  const bool emptyText = Remaining() >= 2 && bytes_[pos_] == 0 && bytes_[pos_ + 1] == 0;
  if (!NumberOrText(out)) return false;
  if (emptyText) out = ResourceId::Named(u"");
  return true;
}

}  // namespace mx::user::detail
