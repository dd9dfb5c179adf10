// SPDX-License-Identifier: MIT
#include "check_bttv.h"

#include <string_view>

#include "mx/posix/text.h"

namespace mx::check {
namespace {

std::string_view Trimmed(std::string_view text) { return posix::Trimmed(text, " "); }

}  // namespace

BttvCardName ReadBttvCardName(const std::string& nodeCardName) {
  BttvCardName name;
  const std::size_t open = nodeCardName.find('(');
  if (open == std::string::npos) return name;
  std::string_view inside = std::string_view(nodeCardName).substr(open + 1);
  // The board's own name may hold parentheses ("Hauppauge (bt878)"): the name is whole when one
  // more closes than opens in it.
  std::size_t opens = 0, closes = 0;
  for (const char c : inside) {
    if (c == '(') ++opens;
    if (c == ')') ++closes;
  }
  name.complete = !inside.empty() && inside.back() == ')' && closes == opens + 1;
  if (name.complete) inside.remove_suffix(1);
  name.shown = std::string(Trimmed(inside));
  if (name.shown.empty()) return name;
  for (const BTTV_CARD& card : g_BttvCards) {
    const std::string_view board = Trimmed(card.pszName);
    if (name.complete ? board == name.shown : board.substr(0, name.shown.size()) == name.shown) {
      name.boards.push_back(&card);
    }
  }
  return name;
}

std::string BttvCardText(const BTTV_CARD& card) {
  return "card " + std::to_string(card.nCard) + " (" + card.pszName + ")";
}

}  // namespace mx::check
