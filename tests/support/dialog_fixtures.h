// SPDX-License-Identifier: MIT
// The program's dialog templates and init data as the window layer reads them from the
// embedded resources, and the list contents they must produce.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <winuser.h>

#include "mx/dialog_template.h"
#include "mx/window_system.h"

namespace mx::test {

inline constexpr int kIdCard = 1001;
inline constexpr int kIdSource = 1002;
inline constexpr int kIdMute = 1003;
inline constexpr int kIdChipType = 1004;

inline const std::vector<std::string>& CardNames() {
  static const std::vector<std::string> names = {
      "Hauppauge BT848", "Hauppauge BT878",        "Miro PCTV",       "Fly Video II",
      "Typhoon",         "Aims VideoHighway",      "Image World",     "GUILLEMOT_MAXITV",
      "TV Boostar",      "Terratec TeraTV",        "Avermedia Cap98", "Askey MagicXpress",
      "Askey MagicView", "AverMedia TV Phone 98 ", "Leadtek601TV/FM", "AnubisTyphoonBT878"};
  return names;
}

inline const std::vector<std::string>& SourceNames() {
  static const std::vector<std::string> names = {"Tuner", "Video1", "Video2", "S-Video"};
  return names;
}

// Template 102 (extended): "Muxaphon 3.5", 215 x 164 units, ten controls in tab order.
inline user::DialogTemplate MainDialogTemplate() {
  auto t = user::FindDialogTemplate(MAKEINTRESOURCE(102));
  EXPECT_TRUE(t.has_value()) << "dialog template 102 missing from the program's resources";
  return t.value_or(user::DialogTemplate{});
}

// Template 100 (plain): the About box, without minimise box.
inline user::DialogTemplate AboutTemplate() {
  auto t = user::FindDialogTemplate(MAKEINTRESOURCE(100));
  EXPECT_TRUE(t.has_value()) << "dialog template 100 missing from the program's resources";
  return t.value_or(user::DialogTemplate{});
}

// The init data of 102 (type 240): sixteen models, then four sources.
inline std::vector<user::DialogInitRecord> MainDialogInit() {
  auto bytes = user::FindResourceData(user::ResourceId::Number(user::kRtDlgInit), user::ResourceId::Number(102));
  EXPECT_TRUE(bytes.has_value()) << "init data 102 missing from the program's resources";
  if (!bytes) return {};
  return user::ParseDialogInit(*bytes).value_or(std::vector<user::DialogInitRecord>{});
}

}  // namespace mx::test
