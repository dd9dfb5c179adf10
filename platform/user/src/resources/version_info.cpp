// SPDX-License-Identifier: MIT
// Version resource: nested blocks, each a total length, a value length, a type (1 text, 0
// binary), a zero-terminated key, padding to 4 bytes, the value, padding, then child blocks up to
// the total length. The root "VS_VERSION_INFO" holds VS_FIXEDFILEINFO and the blocks
// "StringFileInfo" (tables of "String" blocks) and "VarFileInfo" ("Translation" pairs).

#include "mx/version_info.h"

#include <algorithm>

#include "byte_reader.h"

namespace mx::user {
namespace {

using detail::ByteReader;

struct Block {
  std::u16string key;
  WORD valueLength = 0;
  WORD type = 0;
  std::span<const BYTE> value;     // from the padded start of the value to the first child
  std::span<const BYTE> children;  // the rest of the block, child blocks on 4-byte boundaries
};

// Reads the block at the reader's position and moves past it (and its padding).
std::optional<Block> ReadBlock(ByteReader& in, std::span<const BYTE> bytes, bool textValueRunsToEnd) {
  if (!in.Align(4)) return std::nullopt;
  const std::size_t start = in.Position();
  WORD length = 0;
  Block block;
  if (!in.Word(length) || !in.Word(block.valueLength) || !in.Word(block.type) || !in.Text(block.key)) {
    return std::nullopt;
  }
  if (length < in.Position() - start || length > bytes.size() - start) return std::nullopt;
  const std::size_t end = start + length;
  ByteReader body(bytes.first(end), in.Position());
  body.Align(4);
  // A text value's length counts characters by one convention and bytes by another; a String
  // block has no children, so its value simply runs to the end of the block.
  const std::size_t valueBytes = block.type == 1 && textValueRunsToEnd ? body.Remaining()
                                 : block.type == 1                     ? std::size_t{block.valueLength} * 2
                                                                       : block.valueLength;
  if (!body.Take(std::min(valueBytes, body.Remaining()), block.value)) return std::nullopt;
  body.Align(4);
  block.children = bytes.subspan(body.Position(), end - body.Position());
  in = ByteReader(bytes, end);
  return block;
}

// The child blocks of a block, each through `visit`; false when one is malformed.
template <typename Visit>
bool ForEachChild(std::span<const BYTE> children, bool textValueRunsToEnd, Visit visit) {
  ByteReader in(children);
  while (in.Remaining() > 0) {
    // Trailing padding of the parent is no block.
    if (in.Remaining() < 6) return in.Align(4) && in.Remaining() == 0;
    auto child = ReadBlock(in, children, textValueRunsToEnd);
    if (!child || !visit(*child)) return false;
  }
  return true;
}

std::u16string TextValue(std::span<const BYTE> value) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const auto c = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

bool ReadFixed(std::span<const BYTE> value, FixedFileInfo& out) {
  ByteReader in(value);
  DWORD* fields[] = {&out.signature,        &out.structVersion,    &out.fileVersionMS, &out.fileVersionLS,
                     &out.productVersionMS, &out.productVersionLS, &out.fileFlagsMask, &out.fileFlags,
                     &out.fileOS,           &out.fileType,         &out.fileSubtype,   &out.fileDateMS,
                     &out.fileDateLS};
  for (DWORD* field : fields) {
    if (!in.Dword(*field)) return false;
  }
  return out.signature == kFixedFileInfoSignature;
}

// One table of "StringFileInfo" ("040704B0"): its String blocks, key and text, in stored order.
bool ReadStringTable(const Block& table, VersionInfo& info) {
  VersionStringTable strings{table.key, {}};
  const bool ok = ForEachChild(table.children, true, [&](const Block& value) {
    strings.values.emplace_back(value.key, TextValue(value.value));
    return true;
  });
  info.stringTables.push_back(std::move(strings));
  return ok;
}

bool ReadStringFileInfo(const Block& section, VersionInfo& info) {
  return ForEachChild(section.children, false, [&](const Block& table) { return ReadStringTable(table, info); });
}

// "VarFileInfo": the language and code-page pairs of its Translation block; other variables
// are skipped.
bool ReadVarFileInfo(const Block& section, VersionInfo& info) {
  return ForEachChild(section.children, false, [&](const Block& var) {
    if (var.key != u"Translation") return true;
    ByteReader pairs(var.value);
    for (VersionTranslation t; pairs.Remaining() >= 4;) {
      pairs.Word(t.language);
      pairs.Word(t.codePage);
      info.translations.push_back(t);
    }
    return true;
  });
}

}  // namespace

std::optional<VersionInfo> ParseVersionInfo(std::span<const BYTE> bytes) {
  ByteReader in(bytes);
  const auto root = ReadBlock(in, bytes, false);
  if (!root || root->key != u"VS_VERSION_INFO") return std::nullopt;
  VersionInfo info;
  if (!root->value.empty()) {
    FixedFileInfo fixed;
    if (!ReadFixed(root->value, fixed)) return std::nullopt;
    info.fixed = fixed;
  }
  const bool ok = ForEachChild(root->children, false, [&](const Block& section) {
    if (section.key == u"StringFileInfo") return ReadStringFileInfo(section, info);
    if (section.key == u"VarFileInfo") return ReadVarFileInfo(section, info);
    return true;  // other sections are not ours to judge
  });
  if (!ok) return std::nullopt;
  return info;
}

}  // namespace mx::user
