// SPDX-License-Identifier: MIT
// Which card a chip's probe takes to the V4L2 route: the first card of the chip, when its PCI
// device has a video node; the node as the tree lays it out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/v4l2_route.h"
#include "temp_tree.h"

namespace mx::driver {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A device directory with its identity and the video4linux entries given (each a directory with
// a name file, as the kernel lays them out).
void AddDevice(const std::string& root, const std::string& address, const char* device,
               const std::vector<std::string>& v4l2Entries) {
  const fs::path dir = fs::path(root) / "sys/bus/pci/devices" / address;
  Write(dir / "vendor", "0x109e\n");
  Write(dir / "device", std::string(device) + "\n");
  for (const std::string& entry : v4l2Entries)
    Write(dir / "video4linux" / entry / "name", "BT878 video (" + entry + ")\n");
}

struct Case {
  const char* what;
  std::vector<std::vector<std::string>> entriesOfEachCard;  // Bt878 cards at 00:08.0, 00:09.0, ...
  const char* expected;                                     // the node's name, or null for the register path
};

TEST(V4l2Route, TheFirstCardOfTheChipDecidesByItsVideoNode) {
  const Case cases[] = {
      {"no video4linux: the register path", {{}}, nullptr},
      {"a VBI node alone is no video node", {{"vbi0"}}, nullptr},
      {"the video node beside VBI and radio", {{"vbi0", "radio0", "video0"}}, "video0"},
      {"the lowest number, not the first name: video2 before video10", {{"video10", "video2"}}, "video2"},
      {"a name that only begins with video is none", {{"videox", "video"}}, nullptr},
      {"the second card's node does not count: card 0 is probed", {{}, {"video0"}}, nullptr},
      {"the first card's node counts, the second card's is not looked at", {{"video1"}, {"video0"}}, "video1"},
  };
  for (const Case& c : cases) {
    testing::TempDir tree;
    AddDevice(tree.path(), "0000:00:07.0", "0x0350", {"video9"});  // a Bt848: another chip
    int slot = 8;
    for (const std::vector<std::string>& entries : c.entriesOfEachCard) {
      AddDevice(tree.path(), "0000:00:0" + std::to_string(slot++) + ".0", "0x036e", entries);
    }
    const Sysroot sysroot(tree.path());
    Refusal why;
    const std::optional<PciScan> scan = ScanPciDevices(sysroot, why);
    ASSERT_TRUE(scan) << why.Text();
    const std::optional<V4l2RouteCard> card = FirstCardOnV4l2Route(sysroot, *scan, 0x109e, 0x036e, why);
    EXPECT_FALSE(why.refused()) << c.what << ": " << why.Text();
    if (c.expected == nullptr) {
      EXPECT_FALSE(card) << c.what << ": took " << card->node.node;
      continue;
    }
    ASSERT_TRUE(card) << c.what;
    EXPECT_EQ(card->device.name, "0000:00:08.0") << c.what;
    EXPECT_EQ(card->node.name, c.expected) << c.what;
    EXPECT_EQ(card->node.node, tree.path() + "/dev/" + c.expected) << c.what;
    EXPECT_EQ(card->node.sysfsName, std::string("BT878 video (") + c.expected + ")") << c.what;
  }
}

TEST(V4l2Route, AChipWithoutCardsHasNoRoute) {
  testing::TempDir tree;
  AddDevice(tree.path(), "0000:00:08.0", "0x036e", {"video0"});
  const Sysroot sysroot(tree.path());
  Refusal why;
  const std::optional<PciScan> scan = ScanPciDevices(sysroot, why);
  ASSERT_TRUE(scan) << why.Text();
  EXPECT_FALSE(FirstCardOnV4l2Route(sysroot, *scan, 0x109e, 0x036f, why));
}

TEST(V4l2Route, AVideo4linuxEntryThatIsNoDirectoryIsNoNode) {
  testing::TempDir tree;
  AddDevice(tree.path(), "0000:00:08.0", "0x036e", {});
  Write(fs::path(tree.path()) / "sys/bus/pci/devices/0000:00:08.0/video4linux", "not a directory\n");
  const Sysroot sysroot(tree.path());
  Refusal why;
  const std::optional<PciScan> scan = ScanPciDevices(sysroot, why);
  ASSERT_TRUE(scan) << why.Text();
  EXPECT_FALSE(FirstCardOnV4l2Route(sysroot, *scan, 0x109e, 0x036e, why));
  EXPECT_FALSE(why.refused()) << why.Text();
}

}  // namespace
}  // namespace mx::driver
