// SPDX-License-Identifier: MIT
// String tables: block n holds the strings (n-1)*16 .. n*16-1, each a length in UTF-16 units
// followed by that many units, without terminator; an absent string has length 0.

#include "byte_reader.h"
#include "mx/resources.h"

namespace mx::user {

std::optional<std::string> LoadResourceString(UINT id) {
  if (id > 0xFFFFu) return std::nullopt;
  const auto blockId = static_cast<WORD>(id / 16 + 1);
  const auto block = FindResourceData(ResourceId::Number(kRtString), ResourceId::Number(blockId));
  if (!block) return std::nullopt;
  detail::ByteReader in(*block);
  for (UINT index = 0;; ++index) {
    WORD length = 0;
    if (!in.Word(length)) return std::nullopt;
    if (index == id % 16) {
      std::u16string text;
      for (WORD i = 0, c = 0; i < length; ++i) {
        if (!in.Word(c)) return std::nullopt;
        text.push_back(static_cast<char16_t>(c));
      }
      if (text.empty()) return std::nullopt;
      return Utf16ToAnsi(text);
    }
    if (!in.Skip(std::size_t{length} * 2)) return std::nullopt;
  }
}

}  // namespace mx::user
