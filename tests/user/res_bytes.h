// SPDX-License-Identifier: MIT
// Helpers for the resource tests: building resource bytes by hand and reading little-endian
// fields at fixed offsets, independently of the reader under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mx::test {

// Builds little-endian data field by field and reads fields back at byte offsets. The appending
// methods return the same object, so calls can be chained, and W, D and Text all end up in B.
// Word, Dword and Long check no bounds; the caller has to make sure the field lies inside the
// span.
class Bytes {
 public:
  Bytes& B(std::uint8_t v) {
    v_.push_back(v);
    return *this;
  }
  Bytes& W(std::uint16_t v) { return B(static_cast<std::uint8_t>(v)).B(static_cast<std::uint8_t>(v >> 8)); }
  Bytes& D(std::uint32_t v) { return W(static_cast<std::uint16_t>(v)).W(static_cast<std::uint16_t>(v >> 16)); }
  Bytes& Text(std::u16string_view t) {
    for (char16_t c : t) W(c);
    return W(0);
  }
  Bytes& Raw(std::span<const std::uint8_t> r) {
    v_.insert(v_.end(), r.begin(), r.end());
    return *this;
  }
  // Counts from the start of the buffer, so an entry has to begin at a multiple of 4.
  Bytes& Align4() {
    while (v_.size() % 4 != 0) B(0);
    return *this;
  }
  std::size_t size() const { return v_.size(); }
  const std::vector<std::uint8_t>& vec() const { return v_; }
  std::vector<std::uint8_t>& vec() { return v_; }
  // The view holds until the next append, which may move the bytes.
  operator std::span<const std::uint8_t>() const { return v_; }

 private:
  std::vector<std::uint8_t> v_;
};

inline std::uint16_t Word(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t Dword(std::span<const std::uint8_t> b, std::size_t at) {
  // The cast comes before the shift because a promoted int would overflow from 0x8000 up.
  return Word(b, at) | (static_cast<std::uint32_t>(Word(b, at + 2)) << 16);
}
inline std::int32_t Long(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(Dword(b, at));
}

// One .res entry with numeric type and name.
inline Bytes& ResEntry(Bytes& out, std::uint16_t type, std::uint16_t name, std::uint16_t language,
                       std::span<const std::uint8_t> data) {
  // The header size 32 is 8 for the sizes, 8 for type and name, and 16 for the second line's
  // fields.
  out.D(static_cast<std::uint32_t>(data.size())).D(32).W(0xFFFF).W(type).W(0xFFFF).W(name);
  out.D(0).W(0x1030).W(language).D(0).D(0).Raw(data).Align4();
  return out;
}

}  // namespace mx::test
