// SPDX-License-Identifier: MIT
// Dialog templates (plain DLGTEMPLATE and extended DLGTEMPLATEEX) and dialog init data
// (resource type 240), parsed from their resource bytes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <windows.h>

#include "mx/resources.h"

namespace mx::user {

// Predefined control classes, by their atoms in a template.
inline constexpr WORD kClassButton = 0x0080;
inline constexpr WORD kClassEdit = 0x0081;
inline constexpr WORD kClassStatic = 0x0082;
inline constexpr WORD kClassListBox = 0x0083;
inline constexpr WORD kClassScrollBar = 0x0084;
inline constexpr WORD kClassComboBox = 0x0085;

struct DialogItemTemplate {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD id = 0;                        // as stored: 16 bits in a plain template (-1 is 0xFFFF), 32 in an extended one
  ResourceId windowClass;              // atom (kClass*) or class name
  ResourceId title;                    // text (a lone 0 is ""), or a resource number (bitmap or icon of a static)
  std::vector<BYTE> creationData;      // without its size word
};

struct DialogTemplate {
  bool extended = false;
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  ResourceId menu;         // number 0: no menu
  ResourceId windowClass;  // number 0: the standard dialog class
  std::u16string title;
  // Present with DS_SETFONT (0x40).
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string typeface;
  std::vector<DialogItemTemplate> items;
};

// Malformed input gives nullopt, never a read past its end.
std::optional<DialogTemplate> ParseDialogTemplate(std::span<const BYTE> bytes);

// One record of dialog init data: a message to send to a control, with its data.
struct DialogInitRecord {
  WORD controlId = 0;
  WORD message = 0;        // 0x0403: add a string to a combo box
  std::vector<BYTE> data;  // as stored, the terminating zero included
};

std::optional<std::vector<DialogInitRecord>> ParseDialogInit(std::span<const BYTE> bytes);

}  // namespace mx::user
