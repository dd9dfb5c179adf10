// Dialog templates and init data as the resource reader yields them, built in code: the main
// dialog's extended template 102 with its combo-box records, and a plain About-style template.
#pragma once

#include <string>
#include <vector>

#include <winuser.h>

#include "mx/dialog_template.h"

namespace mx::test {

inline constexpr int kIdCard = 1001;
inline constexpr int kIdSource = 1002;
inline constexpr int kIdMute = 1003;
inline constexpr int kIdChipType = 1004;

inline const std::vector<std::string>& CardNames() {
  static const std::vector<std::string> names = {
      "Hauppauge BT848",   "Hauppauge BT878",  "Miro PCTV",       "Fly Video II",
      "Typhoon",           "Aims VideoHighway", "Image World",    "GUILLEMOT_MAXITV",
      "TV Boostar",        "Terratec TeraTV",  "Avermedia Cap98", "Askey MagicXpress",
      "Askey MagicView",   "AverMedia TV Phone 98 ", "Leadtek601TV/FM", "AnubisTyphoonBT878"};
  return names;
}

inline const std::vector<std::string>& SourceNames() {
  static const std::vector<std::string> names = {"Tuner", "Video1", "Video2", "S-Video"};
  return names;
}

inline std::u16string Wide(const std::string& ansi) {
  std::u16string out;
  for (char c : ansi) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

inline user::DialogItemTemplate Item(WORD atom, int id, const std::string& text, short x, short y, short cx, short cy,
                                     DWORD style) {
  user::DialogItemTemplate item;
  item.windowClass = user::ResourceId::Number(atom);
  item.id = static_cast<DWORD>(id);
  item.title.isNumber = false;
  item.title.text = Wide(text);
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.style = WS_CHILD | WS_VISIBLE | style;
  return item;
}

// Template 102: "Muxaphon 3.5", 215 x 164 units, ten controls in tab order.
inline user::DialogTemplate MainDialogTemplate() {
  user::DialogTemplate t;
  t.extended = true;
  t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT;
  t.exStyle = WS_EX_APPWINDOW;
  t.cx = 215;
  t.cy = 164;
  t.title = u"Muxaphon 3.5";
  t.pointSize = 8;
  t.typeface = u"MS Sans Serif";
  using user::kClassButton;
  using user::kClassComboBox;
  using user::kClassStatic;
  t.items = {
      Item(kClassButton, IDOK, "Sound On", 17, 143, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
      Item(kClassButton, IDCANCEL, "Exit", 153, 143, 50, 14, BS_PUSHBUTTON | WS_TABSTOP),
      Item(kClassStatic, -1, "", 13, 7, 189, 36, SS_BITMAP),
      Item(kClassStatic, -1, "Get updates at : www.example.org", 15, 46, 122, 8, SS_LEFT | WS_GROUP),
      Item(kClassButton, -1, "Karte", 13, 78, 189, 28, BS_GROUPBOX),
      Item(kClassButton, -1, "Quelle", 13, 109, 190, 28, BS_GROUPBOX),
      Item(kClassComboBox, kIdCard, "", 21, 89, 173, 90, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
      Item(kClassComboBox, kIdSource, "", 21, 120, 173, 77, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
      Item(kClassButton, kIdMute, "Mute", 79, 142, 49, 15, BS_PUSHBUTTON | WS_TABSTOP),
      Item(kClassStatic, kIdChipType, "", 21, 66, 173, 10, SS_CENTER | SS_SUNKEN | WS_GROUP),
  };
  // The banner names bitmap 129 by number.
  t.items[2].title = user::ResourceId::Number(129);
  return t;
}

// The init data of 102: sixteen models, then four sources, each "add a string" (0x0403).
inline std::vector<user::DialogInitRecord> MainDialogInit() {
  std::vector<user::DialogInitRecord> records;
  auto add = [&records](int id, const std::string& text) {
    user::DialogInitRecord record;
    record.controlId = static_cast<WORD>(id);
    record.message = 0x0403;
    record.data.assign(text.begin(), text.end());
    record.data.push_back(0);
    records.push_back(record);
  };
  for (const std::string& name : CardNames()) add(kIdCard, name);
  for (const std::string& name : SourceNames()) add(kIdSource, name);
  return records;
}

// A plain template like the About box: no minimise box, a default OK button, static text.
inline user::DialogTemplate AboutStyleTemplate() {
  user::DialogTemplate t;
  t.extended = false;
  t.style = 0x80C800C0u;  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
  t.cx = 235;
  t.cy = 55;
  t.title = u"Info \u00FCber Muxaphon";
  t.pointSize = 8;
  t.typeface = u"MS Sans Serif";
  using user::kClassButton;
  using user::kClassStatic;
  t.items = {
      Item(kClassStatic, 0xFFFF, "Muxaphon Version 2.0", 40, 10, 119, 8, WS_GROUP | SS_NOPREFIX),
      Item(kClassButton, IDOK, "OK", 178, 7, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON),
  };
  return t;
}

}  // namespace mx::test
