// SPDX-License-Identifier: MIT
#include "sound_dlg_fixture.h"

#include "tools/vcard_tree.h"

namespace mx::test {

// Chip 0 leaves the card list empty, so the tree is created without a card. A failed ASSERT leaves
// only this function; the calling test runs on.
void SoundDlgTest::MakeCard(unsigned chip) {
  std::vector<vcard::VirtualCard> cards;
  if (chip != 0) {
    const vcard::Chip* found = Bt8x8ChipOfNumber(static_cast<int>(chip));
    ASSERT_NE(found, nullptr) << chip;
    cards.push_back(vcard::StandardCard(*found, 0));
  }
  std::string why;
  ASSERT_TRUE(vcard::CreateTree(sysroot_.string(), cards, false, why)) << why;
}

std::string SoundDlgTest::Text(HWND hWnd) {
  char text[256] = "";
  GetWindowTextA(hWnd, text, sizeof text);
  return text;
}

std::string SoundDlgTest::Shown(int id) {
  const int index = Selection(id);
  if (index == CB_ERR) return "";
  const auto length = SendMessageA(Item(id), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // The length excludes the terminating null that CB_GETLBTEXT also writes: "Tuner" reports 5,
  // needs 6 bytes, and is cut back to 5 below.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace mx::test
