// SPDX-License-Identifier: MIT
// Drop-down lists: contents in the order added (sorted only with CBS_SORT), selection by index.
#include "headless_dialog.h"

namespace mx::test {
namespace {

using ComboBox = HeadlessTest;

std::vector<std::string> Items(HWND combo) {
  std::vector<std::string> items;
  const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[64] = "";
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

LRESULT Select(HWND combo, int index) { return SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
LRESULT Selected(HWND combo) { return SendMessageA(combo, CB_GETCURSEL, 0, 0); }

TEST_F(ComboBox, InitDataFillsBothListsInRecordOrderUnsorted) {
  HWND dialog = CreateMain();
  EXPECT_EQ(Items(GetDlgItem(dialog, kIdCard)), CardNames());
  EXPECT_EQ(Items(GetDlgItem(dialog, kIdSource)), SourceNames());
  // What the screen shows follows the list.
  EXPECT_EQ(backend_.LastView(GetDlgItem(dialog, kIdSource))->items, SourceNames());
  EXPECT_EQ(SendMessageA(GetDlgItem(dialog, kIdCard), CB_GETLBTEXTLEN, 13, 0), 22);  // trailing blank kept
}

TEST_F(ComboBox, SortedListInsertsIgnoringCase) {
  auto t = MainDialogTemplate();
  t.items[6].style |= CBS_SORT;
  HWND combo = GetDlgItem(Create(t), kIdCard);
  for (const char* text : {"miro", "Askey", "typhoon", "Aims"}) {
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"Aims", "Askey", "miro", "typhoon"}));
}

TEST_F(ComboBox, SelectionFollowsTheWindowsContract) {
  HWND dialog = CreateMain();
  HWND card = GetDlgItem(dialog, kIdCard);
  EXPECT_EQ(Selected(card), CB_ERR);  // nothing selected at first

  struct Case {
    int index;
    LRESULT result;
    LRESULT selectedAfter;
  };
  // clang-format off
  const Case cases[] = {
      {15, 15, 15}, {0, 0, 0}, {16, CB_ERR, CB_ERR},  // outside the list: refused, none selected
      {3, 3, 3},    {-1, CB_ERR, CB_ERR},              // -1 clears
      {-2, CB_ERR, CB_ERR},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Select(card, c.index), c.result);
    EXPECT_EQ(Selected(card), c.selectedAfter);
    EXPECT_EQ(backend_.LastView(card)->selection, c.selectedAfter == CB_ERR ? -1 : c.selectedAfter);
  }
  // Selecting by message notifies nobody.
  EXPECT_TRUE(record_.commands.empty());
}

TEST_F(ComboBox, WindowTextIsTheSelectedItem) {
  HWND source = GetDlgItem(CreateMain(), kIdSource);
  char text[16] = "x";
  EXPECT_EQ(GetWindowTextA(source, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  Select(source, 3);
  EXPECT_EQ(GetWindowTextA(source, text, sizeof text), 7);
  EXPECT_STREQ(text, "S-Video");
}

TEST_F(ComboBox, ChoiceFromTheDroppedListNotifiesOnlyOnChange) {
  HWND dialog = CreateMain();
  HWND source = GetDlgItem(dialog, kIdSource);
  user::WindowInput().Picked(source, 2);
  EXPECT_EQ(Selected(source), 2);
  user::WindowInput().Picked(source, 2);  // the same item again
  user::WindowInput().Picked(source, 7);  // not in the list
  EXPECT_EQ(record_.commands, (std::vector<Command>{{kIdSource, CBN_SELCHANGE}}));
  EXPECT_EQ(Selected(GetDlgItem(dialog, kIdCard)), CB_ERR);  // the other list is untouched
}

TEST_F(ComboBox, KeysOnAClosedListMoveTheSelection) {
  HWND dialog = CreateMain();
  HWND card = GetDlgItem(dialog, kIdCard);
  SetFocus(card);
  struct Case {
    UINT vk;
    LRESULT selectedAfter;
    bool notified;
  };
  // clang-format off
  const Case cases[] = {
      {VK_DOWN, 0, true},   // from none to the first
      {VK_DOWN, 1, true},   {VK_UP, 0, true},   {VK_UP, 0, false},  // stays at the top
      {VK_END, 15, true},   {VK_DOWN, 15, false},                  // stays at the bottom
      {VK_HOME, 0, true},   {'T', 4, true},     {'T', 8, true},    // first letters, in turn
      {'T', 9, true},       {'T', 4, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    record_.commands.clear();
    EXPECT_TRUE(Key(dialog, c.vk));
    EXPECT_EQ(Selected(card), c.selectedAfter);
    EXPECT_EQ(record_.commands.size(), c.notified ? 1u : 0u);
  }
}

}  // namespace
}  // namespace mx::test
