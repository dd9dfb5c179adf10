// SPDX-License-Identifier: MIT
// Which input a source means on a card a kernel driver owns: the inputs as bttv and vivid list
// them (by the card the driver was told), and lists that stress the rules.
#include <gtest/gtest.h>

#include <vector>

#include "driver/v4l2_sources.h"

namespace mx::driver {
namespace {

// bttv card=10 (Hauppauge bt878) with a tuner, as VIDIOC_ENUMINPUT lists it.
const std::vector<V4l2Input> kBttvHauppauge = {
    {0, "Television", true}, {1, "Composite1", false}, {2, "S-Video", false}, {3, "Composite3", false}};
// bttv card=28 (Terratec TerraTV+ 1.1): three inputs, no second composite one.
const std::vector<V4l2Input> kBttvTerraTv = {{0, "Television", true}, {1, "Composite1", false}, {2, "S-Video", false}};
// vivid's default inputs.
const std::vector<V4l2Input> kVivid = {
    {0, "TV 0", true}, {1, "Webcam 0", false}, {2, "S-Video 0", false}, {3, "HDMI 0", false}};
// A card without tuner whose S-Video input comes first, listed out of index order.
const std::vector<V4l2Input> kNoTunerOutOfOrder = {
    {3, "Composite3", false}, {0, "SVideo", false}, {1, "Composite1", false}};
// Two tuners and two S-Video inputs: the first of each counts, the second tuner is no video input.
const std::vector<V4l2Input> kTwoOfEach = {{0, "Tuner A", true},
                                           {1, "Tuner B", true},
                                           {2, "s video", false},
                                           {3, "S-VIDEO 2", false},
                                           {4, "Composite", false}};

constexpr long kNone = -1;

struct Case {
  const char* what;
  const std::vector<V4l2Input>* inputs;
  long source;
  long expected;  // the chosen input's index, or kNone
};

const Case kCases[] = {
    {"bttv: Tuner is the tuner input", &kBttvHauppauge, 0, 0},
    {"bttv: Video1 is the first other input", &kBttvHauppauge, 1, 1},
    {"bttv: Video2 is the second other input, past S-Video", &kBttvHauppauge, 2, 3},
    {"bttv: S-Video is the input named so", &kBttvHauppauge, 3, 2},
    {"bttv: a source index past S-Video is Tuner", &kBttvHauppauge, 4, 0},
    {"bttv: a negative source index is Tuner", &kBttvHauppauge, -7, 0},
    {"bttv card 28: no Video2", &kBttvTerraTv, 2, kNone},
    {"bttv card 28: Video1 still there", &kBttvTerraTv, 1, 1},
    {"vivid: Tuner", &kVivid, 0, 0},
    {"vivid: Video1 is the webcam", &kVivid, 1, 1},
    {"vivid: Video2 is HDMI", &kVivid, 2, 3},
    {"vivid: S-Video with its number", &kVivid, 3, 2},
    {"no tuner: Tuner has no input", &kNoTunerOutOfOrder, 0, kNone},
    {"no tuner: any other index, as Tuner, has none either", &kNoTunerOutOfOrder, 9, kNone},
    {"out of order: S-Video by its name, not its place", &kNoTunerOutOfOrder, 3, 0},
    {"out of order: Video1 is the lowest index of the others", &kNoTunerOutOfOrder, 1, 1},
    {"out of order: Video2 the next", &kNoTunerOutOfOrder, 2, 3},
    {"two tuners: Tuner is the first", &kTwoOfEach, 0, 0},
    {"two S-Video inputs: S-Video is the first, in any spelling", &kTwoOfEach, 3, 2},
    {"two S-Video inputs: the second is an other input, Video1", &kTwoOfEach, 1, 3},
    {"two tuners: the second tuner is no Video2", &kTwoOfEach, 2, 4},
};

TEST(V4l2Sources, ChoosesTheInputBySourceTypeAndName) {
  for (const Case& c : kCases) {
    const V4l2Input* chosen = ChooseV4l2Input(*c.inputs, c.source);
    if (c.expected == kNone) {
      EXPECT_EQ(chosen, nullptr) << c.what << ": chose " << chosen->index;
    } else {
      ASSERT_NE(chosen, nullptr) << c.what;
      EXPECT_EQ(chosen->index, static_cast<std::uint32_t>(c.expected)) << c.what;
    }
  }
}

TEST(V4l2Sources, NoInputsNoChoice) {
  for (long source = 0; source <= 4; ++source) EXPECT_EQ(ChooseV4l2Input({}, source), nullptr) << source;
}

TEST(V4l2Sources, NamesTheSourceAsTheDialogDoes) {
  const struct {
    long source;
    const char* name;
  } names[] = {{0, "Tuner"}, {1, "Video1"}, {2, "Video2"}, {3, "S-Video"}, {4, "Tuner"}, {-1, "Tuner"}};
  for (const auto& n : names) EXPECT_STREQ(V4l2SourceName(n.source), n.name) << n.source;
  EXPECT_EQ(V4l2InputList(kBttvTerraTv), "0 Television, 1 Composite1, 2 S-Video");
  EXPECT_EQ(V4l2InputList({}), "none");
}

}  // namespace
}  // namespace mx::driver
