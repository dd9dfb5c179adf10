// SPDX-License-Identifier: MIT
// Dialog templates. Plain (DLGTEMPLATE): style, extended style, item count, position and size,
// menu, class, caption, and with DS_SETFONT point size and typeface; each item (on a 4-byte
// boundary) style, extended style, position and size, a 16-bit id, class, title, creation data.
// Extended (DLGTEMPLATEEX, version 1 and signature 0xFFFF first): adds help ids, a 32-bit item
// id and the font's weight, italic flag and character set, and orders the item fields help id,
// extended style, style.
// Dialog init data: records of control id, message, data length and data, ended by a zero id.

#include "mx/dialog_template.h"

#include "byte_reader.h"

namespace mx::user {
namespace {

using detail::ByteReader;

constexpr DWORD kDsSetFont = 0x40;
constexpr WORD kExtendedSignature = 0xFFFF;

bool ParseItem(ByteReader& in, bool extended, DialogItemTemplate& item) {
  if (!in.Align(4)) return false;
  if (extended) {
    if (!in.Dword(item.helpId) || !in.Dword(item.exStyle) || !in.Dword(item.style)) return false;
  } else if (!in.Dword(item.style) || !in.Dword(item.exStyle)) {
    return false;
  }
  if (!in.Short(item.x) || !in.Short(item.y) || !in.Short(item.cx) || !in.Short(item.cy)) return false;
  if (extended) {
    if (!in.Dword(item.id)) return false;
  } else {
    WORD id = 0;
    if (!in.Word(id)) return false;
    item.id = id;
  }
  WORD extra = 0;
  if (!in.NumberOrText(item.windowClass) || !in.TextOrNumber(item.title) || !in.Word(extra)) {
    return false;
  }
  // In a plain template a non-zero size counts its own word as well.
  std::size_t dataBytes = extra;
  if (!extended && extra != 0) {
    if (extra < 2) return false;
    dataBytes = extra - 2u;
  }
  std::span<const BYTE> data;
  if (!in.Take(dataBytes, data)) return false;
  item.creationData.assign(data.begin(), data.end());
  return true;
}

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const BYTE> bytes) {
  ByteReader in(bytes);
  DialogTemplate dlg;
  WORD version = 0, signature = 0;
  if (!in.Word(version) || !in.Word(signature)) return std::nullopt;
  dlg.extended = version == 1 && signature == kExtendedSignature;
  WORD count = 0;
  if (dlg.extended) {
    if (!in.Dword(dlg.helpId) || !in.Dword(dlg.exStyle) || !in.Dword(dlg.style)) return std::nullopt;
  } else {
    in = ByteReader(bytes);
    if (!in.Dword(dlg.style) || !in.Dword(dlg.exStyle)) return std::nullopt;
  }
  if (!in.Word(count) || !in.Short(dlg.x) || !in.Short(dlg.y) || !in.Short(dlg.cx) || !in.Short(dlg.cy) ||
      !in.NumberOrText(dlg.menu) || !in.NumberOrText(dlg.windowClass) || !in.Text(dlg.title)) {
    return std::nullopt;
  }
  if (dlg.style & kDsSetFont) {
    if (!in.Word(dlg.pointSize)) return std::nullopt;
    if (dlg.extended && (!in.Word(dlg.weight) || !in.Byte(dlg.italic) || !in.Byte(dlg.charset))) {
      return std::nullopt;
    }
    if (!in.Text(dlg.typeface)) return std::nullopt;
  }
  // Each item takes at least 18 bytes, so a count beyond the data is refused before allocating.
  if (count > in.Remaining() / 18) return std::nullopt;
  dlg.items.resize(count);
  for (DialogItemTemplate& item : dlg.items) {
    if (!ParseItem(in, dlg.extended, item)) return std::nullopt;
  }
  return dlg;
}

std::optional<std::vector<DialogInitRecord>> ParseDialogInit(std::span<const BYTE> bytes) {
  std::vector<DialogInitRecord> records;
  ByteReader in(bytes);
  for (;;) {
    DialogInitRecord record;
    if (!in.Word(record.controlId)) return std::nullopt;  // the closing zero is missing
    if (record.controlId == 0) return records;
    DWORD length = 0;
    std::span<const BYTE> data;
    if (!in.Word(record.message) || !in.Dword(length) || !in.Take(length, data)) return std::nullopt;
    record.data.assign(data.begin(), data.end());
    records.push_back(std::move(record));
  }
}

}  // namespace mx::user
