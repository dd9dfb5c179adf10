// SPDX-License-Identifier: MIT
// A bounds-checked little-endian reader over resource bytes. A read past the end fails and
// leaves the reader failed; nothing ever reads outside the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <windows.h>

#include "mx/resources.h"

namespace mx::user::detail {

class ByteReader {
 public:
  explicit ByteReader(std::span<const BYTE> bytes, std::size_t pos = 0) : bytes_(bytes), pos_(pos) {}

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return pos_ <= bytes_.size() ? bytes_.size() - pos_ : 0; }
  bool Ok() const { return ok_; }

  bool Byte(BYTE& out) { return Fixed(&out, 1); }
  bool Word(WORD& out);
  bool Short(short& out);
  bool Dword(DWORD& out);
  bool Skip(std::size_t count);
  // The next `count` bytes, without copying.
  bool Take(std::size_t count, std::span<const BYTE>& out);
  // Moves to the next multiple of `alignment` from the span's start.
  bool Align(std::size_t alignment);
  // A zero-terminated UTF-16 text.
  bool Text(std::u16string& out);
  // A number (0xFFFF, then the number), nothing (a single 0), or a zero-terminated text.
  bool NumberOrText(ResourceId& out);
  // The same, where a single 0 is the empty text (a control's title).
  bool TextOrNumber(ResourceId& out);

 private:
  bool Fixed(void* out, std::size_t count);

  std::span<const BYTE> bytes_;
  std::size_t pos_;
  bool ok_ = true;
};

}  // namespace mx::user::detail
