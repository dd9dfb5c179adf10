// SPDX-License-Identifier: MIT
// The resource reader on arbitrary bytes. The first byte picks the reader; the rest is its
// input. Selector 0 takes the bytes as a whole .res file, puts it in place of the program's
// resources and looks up, decodes and converts everything in it the way the dialogs do; the others
// hand the bytes straight to one parser, so each one is reached without a valid file around it.
// Malformed input must give nullopt: the sanitizers see every read outside the input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mx/dialog_template.h"
#include "mx/resources.h"
#include "mx/version_info.h"

namespace {

using namespace mx::user;

void ReadEntry(const ResourceEntry& entry) {
  if (!entry.type.isNumber) return;
  switch (entry.type.number) {
    case kRtDialog:
      if (auto dlg = ParseDialogTemplate(entry.data)) {
        Utf16ToAnsi(dlg->title);
        for (const DialogItemTemplate& item : dlg->items) Utf16ToAnsi(item.title.text);
      }
      break;
    case kRtDlgInit: ParseDialogInit(entry.data); break;
    case kRtVersion: ParseVersionInfo(entry.data); break;
    case kRtGroupIcon:
      if (auto group = ParseGroupIcon(entry.data); group && !group->empty()) {
        LoadGroupIcon(entry.name.number, 32, 32);
        LoadGroupIcon(entry.name.number, 16, 16);
      }
      break;
    case kRtIcon: DecodeIconImage(entry.data); break;
    case kRtBitmap: DecodeDib(entry.data); break;
    case kRtString:
      if (entry.name.isNumber && entry.name.number > 0) {
        const UINT first = (entry.name.number - 1u) * 16u;
        for (UINT id = first; id < first + 16; ++id) LoadResourceString(id);
      }
      break;
    default: break;
  }
}

void ReadWholeFile(std::span<const BYTE> bytes) {
  // The set keeps a view of its bytes, so they must outlive it: the copy lives until the next
  // input has been put in place (or refused, which leaves the set empty from the line below).
  static std::vector<BYTE> current;
  static const std::vector<BYTE> empty;
  SetProgramResources(empty);
  current.assign(bytes.begin(), bytes.end());
  if (!SetProgramResources(current)) return;
  for (const ResourceEntry& entry : ProgramResources()) ReadEntry(entry);
  FindResourceData(ResourceId::Named(u"dialog"), ResourceId::Number(102), 0x0407);
  LoadResourceString(101);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const BYTE> bytes(data + 1, size - 1);
  switch (data[0] % 8) {
    case 0: ReadWholeFile(bytes); break;
    case 1: ParseDialogTemplate(bytes); break;
    case 2: ParseDialogInit(bytes); break;
    case 3: ParseVersionInfo(bytes); break;
    case 4: ParseGroupIcon(bytes); break;
    case 5: DecodeIconImage(bytes); break;
    case 6: DecodeDib(bytes); break;
    case 7: {
      const std::string text(bytes.begin(), bytes.end());
      Utf8ToAnsi(text);
      AnsiToUtf8(text);
      std::u16string wide;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        wide.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
      }
      Utf16ToAnsi(wide);
      break;
    }
  }
  return 0;
}
