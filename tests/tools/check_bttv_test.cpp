// SPDX-License-Identifier: MIT
// Which of the models' bttv boards a card name that bttv gives its node fits, whole or cut short
// at V4L2's 31 characters, as measured on Debian 12's bttv with each card= option.
#include <gtest/gtest.h>

#include <vector>

#include "check_bttv.h"
#include "check_v4l2.h"

namespace mx::check {
namespace {

// The boards that ReadBttvCardName returns are compared as a list of nCard numbers, so their order
// counts: for the cut FlyVideo name 8, 21, 36 passes, while 21, 8, 36 would fail.
TEST(BttvCardName, FitsTheBoardsItsNameIsOrBegins) {
  const struct {
    const char* node;  // VIDIOC_QUERYCAP's card, the node's sysfs name
    // Length does not tell a whole name from a cut one: "BT878 video (Hauppauge (bt878))" and
    // "BT878 video (Askey CPH05X/06X (" both have 31 characters, but only the first has its
    // closing parenthesis. "vivid", which lacks the form altogether, counts as not complete too.
    bool complete;
    // Empty stands for two cases: a whole name that is none of the models' boards, and text that
    // is no bttv card name. Several numbers mean that the part left of the name begins more than
    // one board's name.
    std::vector<int> boards;
  } cases[] = {
      {"BT878 video (Hauppauge (bt878))", true, {10}},
      {"BT848 video (Hauppauge (bt848))", true, {2}},
      {"BT848 video (MIRO PCTV)", true, {1}},
      {"BT878 video (AVerMedia TVPhone 98", false, {41}},
      {"BT878 video (Lifeview FlyVideo ", false, {8, 21, 36}},
      {"BT878 video (Terratec TerraTV+ ", false, {25, 28}},
      {"BT878 video ( *** UNKNOWN/GENER", false, {0}},
      {"BT878 video (Askey CPH05X/06X (", false, {24}},
      {"BT878 video (Zoltrix TV-Max)", true, {}},  // a board none of the models is
      {"BT878 video (MIRO PCTV pro)", true, {}},   // whole: not MIRO PCTV
      {"vivid", false, {}},
      {"BT878 video ()", true, {}},
  };
  for (const auto& c : cases) {
    const BttvCardName name = ReadBttvCardName(c.node);
    EXPECT_EQ(name.complete, c.complete) << c.node;
    std::vector<int> boards;
    for (const BTTV_CARD* card : name.boards) boards.push_back(card->nCard);
    EXPECT_EQ(boards, c.boards) << c.node;
  }
}

// Vendor and device decide together: vendor 0x1461 is card 13 with device 2 and card 41 with
// device 3. The pair 0, 0 must find no board.
TEST(BttvCardName, TheSubsystemIdsOfBttvsListNameTheirBoard) {
  const struct {
    unsigned vendor, device;
    int card;  // -1: bttv's list does not know them
  } cases[] = {{0x0070, 0x13eb, 10}, {0x1461, 0x0002, 13}, {0x1461, 0x0003, 41}, {0x144f, 0x3002, 24},
               {0x153b, 0x1127, 28}, {0x1852, 0x1852, 36}, {0x1af4, 0x1100, -1}, {0x0000, 0x0000, -1}};
  for (const auto& c : cases) {
    const BTTV_CARD* card = BttvCardOfSubsystem(c.vendor, c.device);
    // A null pointer becomes -1, so that unknown ids go through the same comparison as known ones
    // without being dereferenced.
    EXPECT_EQ(card != nullptr ? card->nCard : -1, c.card) << std::hex << c.vendor << ":" << c.device;
  }
}

}  // namespace
}  // namespace mx::check

namespace mx::check {
namespace {

// A card on the V4L2 route as bttv shows it: its QUERYCAP card name and card 10's inputs.
driver::V4l2Assessment Assessed(const char* cardName, std::optional<std::int32_t> autoMute = 0) {
  driver::V4l2Assessment a;
  // The same text serves as the node's sysfs name and as the identity's card, so tests built on
  // this helper do not show which of the two a judgement was read from.
  a.node = {"video0", "/dev/video0", cardName};
  a.identity = driver::V4l2CardIdentity{"bttv", cardName, "PCI:0000:01:08.0"};
  a.inputs = {{0, "Television", true}, {1, "Composite1", false}, {2, "S-Video", false}, {3, "Composite3", false}};
  a.autoMute = autoMute;
  return a;
}

// BOARD is bttv's card number, not the model's INDEX: model 1 is card 10. SOURCE counts Tuner,
// Video1, Video2, S-Video from 0, so leaving it out stores Tuner.
StoredModel Model(int index, const char* name, int board, long source = 0) {
  return {index, name, BttvCardOfNumber(board), source};
}

// PART must lie within a single line. An empty PART is found in whatever line comes first, so it
// asks only that there is one; without lines the answer is false.
bool Says(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(JudgeV4l2Card, TheStoredModelAgainstTheBoardBttvRunsTheCardAs) {
  const struct {
    const char* what;
    driver::V4l2Assessment assessment;
    std::optional<StoredModel> stored;
    const char* warning;  // a part of the one warning, or null for none
    const char* note;     // a part of a note
  } cases[] = {
      {"the same board", Assessed("BT878 video (Hauppauge (bt878))"), Model(1, "Hauppauge BT878", 10), nullptr,
       "is bttv card 10 (Hauppauge (bt878)), the board bttv runs the card as"},
      {"another board: the option that makes them one", Assessed("BT878 video (Hauppauge (bt878))"),
       Model(0, "Hauppauge BT848", 2), "but bttv runs the card as \"Hauppauge (bt878)\": options bttv card=2", ""},
      {"card 0: no audio through the driver", Assessed("BT878 video ( *** UNKNOWN/GENER"),
       Model(1, "Hauppauge BT878", 10), "card 0 (UNKNOWN/GENERIC), which drives no GPIO pin", ""},
      {"a name cut short that fits several boards", Assessed("BT878 video (Lifeview FlyVideo "),
       Model(4, "Typhoon", 36), nullptr, "fits its cards 8, 21, 36: if bttv was told another, options bttv card=36"},
      {"a board none of the models is", Assessed("BT878 video (Zoltrix TV-Max)"), Model(6, "Image World", 21),
       "options bttv card=21", ""},
      {"no stored model: card 0 still warns", Assessed("BT848 video ( *** UNKNOWN/GENER"), std::nullopt,
       "options bttv card=N", ""},
  };
  for (const auto& c : cases) {
    const V4l2Lines lines = JudgeV4l2Card(c.assessment, c.stored);
    EXPECT_TRUE(lines.problems.empty()) << c.what;
    if (c.warning == nullptr) {
      // The streamed text is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(lines.warnings.empty()) << c.what << ": " << lines.warnings.front();
    } else {
      // ASSERT leaves the test on a wrong count, because front() below needs an element.
      ASSERT_EQ(lines.warnings.size(), 1u) << c.what;
      EXPECT_NE(lines.warnings.front().find(c.warning), std::string::npos) << c.what << ": " << lines.warnings.front();
    }
    EXPECT_TRUE(Says(lines.notes, c.note)) << c.what;
    EXPECT_TRUE(Says(lines.notes, "through /dev/video0")) << c.what;
  }
}

TEST(JudgeV4l2Card, SourcesMissingInputsAutoMuteAndTheRefusal) {
  driver::V4l2Assessment a = Assessed("BT878 video (Terratec TerraTV+ ", 1);
  a.inputs.pop_back();  // card 28: no Composite3
  // A source's number is not its input's index: S-Video is source 3 but gets input 2, and Video2
  // lost its input with the removed entry 3.
  EXPECT_EQ(SourcesText(a.inputs), "Tuner 0 Television, Video1 1 Composite1, Video2 none, S-Video 2 S-Video");
  V4l2Lines lines = JudgeV4l2Card(a, Model(9, "Terratec TeraTV", 28, 3));
  // The stored source is S-Video here, so the missing Video2 is only a note; once Video2 is the
  // stored source, below, the same gap becomes a problem.
  EXPECT_TRUE(Says(lines.notes, "no input for Video2: muxaphon 1 with that source switches nothing and exits 1"));
  EXPECT_TRUE(Says(lines.notes, "auto_mute is on"));
  EXPECT_TRUE(lines.problems.empty()) << "the stored source, S-Video, has its input";

  // The stored source without an input: muxaphon 1 exits 1, so the card is not usable.
  lines = JudgeV4l2Card(a, Model(9, "Terratec TeraTV", 28, 2));
  ASSERT_EQ(lines.problems.size(), 1u);
  EXPECT_NE(lines.problems.front().find("/dev/video0 has no input for the stored source 2 (Video2)"), std::string::npos)
      << lines.problems.front();

  a.refusal = {"Cannot open /dev/video0: Permission denied", "/dev/video0", 13};
  a.refusal.remedy = "; run as root or join group video";
  a.identity.reset();
  lines = JudgeV4l2Card(a, Model(9, "Terratec TeraTV", 28));
  ASSERT_EQ(lines.problems.size(), 1u);
  // The remedy is joined to the refusal's text as it stands, which is why it brings its own "; ".
  EXPECT_EQ(lines.problems.front(), "Cannot open /dev/video0: Permission denied; run as root or join group video");
  EXPECT_FALSE(Says(lines.problems, "muxaphon")) << "never the card group on this route";
}

}  // namespace
}  // namespace mx::check
