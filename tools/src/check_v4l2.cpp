// SPDX-License-Identifier: MIT
#include "check_v4l2.h"

#include <algorithm>

namespace mx::check {
namespace {

// These four source numbers are walked by SourcesText and again for the notes on missing inputs,
// so both report the sources in the same order.
constexpr long kSources[] = {0, 1, 2, 3};

// Joins the card numbers with ", ": boards 3 and 10 give "3, 10", one board its bare number, an
// empty list an empty text.
std::string BoardList(const std::vector<const BTTV_CARD*>& boards) {
  std::string list;
  for (const BTTV_CARD* board : boards) list += (list.empty() ? "" : ", ") + std::to_string(board->nCard);
  return list;
}

// Adds at most one line: a warning for the generic board or for a board other than the stored
// model's, a note when the two agree or the name cannot decide. It dereferences
// assessment.identity unchecked, so the caller must have seen that it is set.
void JudgeBoard(const driver::V4l2Assessment& assessment, const std::optional<StoredModel>& stored, V4l2Lines& lines) {
  const std::string& cardName = assessment.identity->card;
  const BttvCardName name = ReadBttvCardName(cardName);
  const auto runs = [&](int number) {
    return std::any_of(name.boards.begin(), name.boards.end(), [&](const BTTV_CARD* b) { return b->nCard == number; });
  };
  // Only a name that fits card 0 and nothing else counts as generic; one that also fits other
  // boards goes on to the comparison with the stored model.
  const bool generic = name.boards.size() == 1 && name.boards.front()->nCard == BTTV_CARD_GENERIC;
  // Without a stored board there is no number to put in, so the advice keeps the literal N.
  const std::string tell = stored && stored->board != nullptr ? BttvOptionText(*stored->board) : "options bttv card=N";
  const std::string where = " (in /etc/modprobe.d/bttv.conf, then reload bttv or reboot)";
  if (generic) {
    lines.warnings.push_back(
        "bttv runs the card as card 0 (UNKNOWN/GENERIC), which drives no GPIO pin: the video "
        "input switches, the audio does not; " +
        tell + where + " tells bttv the board");
    return;
  }
  // A stored index outside the table leaves the board null, and then there is nothing to compare.
  if (!stored || stored->board == nullptr) return;
  const std::string model = "the stored card model " + std::to_string(stored->index) + " \"" + stored->name +
                            "\" is bttv " + BttvCardText(*stored->board);
  if (name.boards.empty() || !runs(stored->board->nCard)) {
    lines.warnings.push_back(model + ", but bttv runs the card as \"" + name.shown + "\": " + tell + where +
                             " makes them the same board");
  } else if (!name.complete && name.boards.size() > 1) {
    // The stored board is one of several that the shortened name fits, so neither agreement nor
    // conflict is shown: a note, not a warning.
    lines.notes.push_back(model + "; bttv's name for the card is cut short (\"" + name.shown +
                          "\") and fits its cards " + BoardList(name.boards) + ": if bttv was told another, " + tell +
                          where + " makes it the stored model's board");
  } else {
    lines.notes.push_back(model + ", the board bttv runs the card as");
  }
}

}  // namespace

std::string BttvOptionText(const BTTV_CARD& board) { return "options bttv card=" + std::to_string(board.nCard); }

std::string SourcesText(const std::vector<driver::V4l2Input>& inputs) {
  std::string text;
  for (const long source : kSources) {
    const driver::V4l2Input* input = driver::ChooseV4l2Input(inputs, source);
    text += (text.empty() ? "" : ", ") + std::string(driver::V4l2SourceName(source)) + " " +
            (input != nullptr ? std::to_string(input->index) + " " + input->name : "none");
  }
  return text;
}

// A refusal does not end the judgement: the route note and whatever else is known still follow it.
V4l2Lines JudgeV4l2Card(const driver::V4l2Assessment& assessment, const std::optional<StoredModel>& stored) {
  V4l2Lines lines;
  if (assessment.refusal.refused()) lines.problems.push_back(assessment.refusal.Text());
  lines.notes.push_back("a kernel driver owns the card: muxaphon switches and mutes it through " +
                        assessment.node.node +
                        " and leaves its registers alone; the driver applies its own card "
                        "table, not the stored card model");
  // JudgeBoard reads the card name out of the identity, so this return has to stay ahead of that
  // call.
  if (!assessment.identity) return lines;
  JudgeBoard(assessment, stored, lines);
  // This needs only the stored source, so it also runs for a stored index outside the table. A
  // missing input then shows twice: as the problem here and as a note from the loop below.
  if (stored && driver::ChooseV4l2Input(assessment.inputs, stored->source) == nullptr) {
    lines.problems.push_back(assessment.node.node + " has no input for the stored source " +
                             std::to_string(stored->source) + " (" + driver::V4l2SourceName(stored->source) +
                             "): muxaphon 1 switches nothing; store another source (Input= in mx.ini), or tell the "
                             "driver which board it is");
  }
  for (const long source : kSources) {
    if (driver::ChooseV4l2Input(assessment.inputs, source) == nullptr) {
      lines.notes.push_back("the driver's card has no input for " + std::string(driver::V4l2SourceName(source)) +
                            ": muxaphon 1 with that source switches nothing and exits 1");
    }
  }
  // An empty autoMute is no reading at all and adds nothing, just like a reading of 0.
  if (assessment.autoMute && *assessment.autoMute != 0) {
    lines.notes.push_back(
        "bttv's auto_mute is on: it mutes the card when the last program closes it; muxaphon 1 "
        "turns it off, so that the card still plays after it (a TV program then no longer mutes a "
        "channel without signal)");
  }
  return lines;
}

}  // namespace mx::check
