// SPDX-License-Identifier: MIT
// The dialog's card list comes from its init data, and a position in it is a row of the card
// profile table. Both are written from card/card_models.txt; this holds the generated records to
// what reaches the dialog: the sixteen names of the table, in its order, each closed by its zero.
// (The table has no source names; the source list's texts are checked with the other resources.)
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

TEST(CardList, InitDataNamesTheProfileTableRowsInOrder) {
  const std::vector<std::string> table(g_CardProfileNames, g_CardProfileNames + CARD_PROFILE_COUNT);
  EXPECT_EQ(InitItemsOf(IDC_CARD), table);
}

}  // namespace
}  // namespace mx::test
