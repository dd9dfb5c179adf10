// SPDX-License-Identifier: MIT
// The dialog's card list comes from its init data, and a position in it is a row of the card
// profile table, whose rows hold the names the build writes the list from. The names are written
// out here, so that a wrong, lost or reordered name in the table, or in what the build makes of
// it, fails; each item closed by its zero. (The source list's texts are checked with the other
// resources.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "card/card_profile.h"
#include "dialog_fixtures.h"
#include "resource.h"

namespace mx::test {
namespace {

// The texts the init data adds to one list, in record order.
std::vector<std::string> InitItemsOf(int controlId) {
  std::vector<std::string> items;
  for (const user::DialogInitRecord& record : MainDialogInit()) {
    if (record.controlId != controlId) continue;
    EXPECT_EQ(record.message, 0x0403);  // the 16-bit add-string message that init data carries
    EXPECT_TRUE(!record.data.empty() && record.data.back() == 0) << "item " << items.size() << " has no closing zero";
    items.emplace_back(record.data.begin(), std::find(record.data.begin(), record.data.end(), BYTE{0}));
  }
  return items;
}

// The models by card model index; "AverMedia TV Phone 98 " keeps its blank.
const std::vector<std::string> kModels = {
    "Hauppauge BT848", "Hauppauge BT878",        "Miro PCTV",       "Fly Video II",
    "Typhoon",         "Aims VideoHighway",      "Image World",     "GUILLEMOT_MAXITV",
    "TV Boostar",      "Terratec TeraTV",        "Avermedia Cap98", "Askey MagicXpress",
    "Askey MagicView", "AverMedia TV Phone 98 ", "Leadtek601TV/FM", "AnubisTyphoonBT878",
};

TEST(CardList, TheTableAndTheInitDataNameTheModelsInIndexOrder) {
  std::vector<std::string> table;
  for (const CARD_PROFILE& profile : g_CardProfiles) table.emplace_back(profile.name);
  EXPECT_EQ(table, kModels);
  EXPECT_EQ(InitItemsOf(IDC_CARD), kModels);
}

}  // namespace
}  // namespace mx::test
