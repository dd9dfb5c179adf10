// SPDX-License-Identifier: MIT
// muxaphon-vcard: creates and inspects a virtual Bt8x8 card tree, so that the program can run
// without the hardware (MUXAPHON_SYSROOT=DIR muxaphon ...).
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bt8x8_devices.h"
#include "card/chips.h"
#include "card_view.h"
#include "driver/pci_scan.h"
#include "driver/sysfs_file.h"
#include "driver/sysroot.h"
#include "driver/uio_device.h"
#include "mx/posix/standard_descriptors.h"
#include "mx/posix/standard_output.h"
#include "pin_decoder.h"
#include "tools/vcard_tree.h"

namespace {

// Printed to stdout when asked for and to stderr by UsageError, which puts its own message in
// front.
constexpr const char* kUsage =
    "Usage:\n"
    "  muxaphon-vcard create [--force] [--decoding-off] [--bttv-node MAJOR:MINOR] DIR [CHIP...]\n"
    "      Make DIR a virtual card tree with one card per CHIP (848, 849, 878 or 879;\n"
    "      default one 878). --force replaces an existing virtual card tree, never\n"
    "      any other directory. --decoding-off leaves memory and I/O decoding off in\n"
    "      the cards' command registers, as firmware may leave an unused card.\n"
    "      --bttv-node makes the first card one that bttv owns: a driver link to\n"
    "      bttv, video4linux/video0, and DIR/dev/video0 a character device of a real\n"
    "      V4L2 node's numbers (such as vivid's, in /sys/class/video4linux/videoN/dev);\n"
    "      only root may make it.\n"
    "  muxaphon-vcard show DIR\n"
    "      Print each card's chip and slot, its input-format, GPIO data and GPIO\n"
    "      output-enable registers, which card models' patterns the pins show, and\n"
    "      how many interrupts the card has raised.\n"
    "  muxaphon-vcard irq DIR [SLOT] [COUNT]\n"
    "      Raise COUNT (default 1, at most 100000) interrupts on the card at SLOT\n"
    "      (DDDD:BB:SS.F or BB:SS.F; default the first card). A program with the\n"
    "      interrupt enabled sees them one by one; otherwise they are only counted.\n"
    "  muxaphon-vcard --help | --version\n"
    "\n"
    "Run the program on the tree with MUXAPHON_SYSROOT=DIR muxaphon ...\n";

static_assert(mx::vcard::kMaxRaisedInterrupts == 100000, "the usage and the manual page state the limit");

// For a well-formed command that could not be carried out: exit status 1, without the usage text.
int Fail(const std::string& message) {
  std::fprintf(stderr, "muxaphon-vcard: %s\n", message.c_str());
  return 1;
}

// For a command line that cannot be understood: exit status 2, so that scripts can tell it from a
// failure on the tree.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "muxaphon-vcard: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Takes "878" as well as "bt878", "BT878" and "Bt878". The size test leaves a bare "bt" whole
// instead of cutting it down to an empty text.
const mx::vcard::Chip* ParseChip(std::string_view text) {
  if (text.size() > 2 && (text.substr(0, 2) == "bt" || text.substr(0, 2) == "BT" || text.substr(0, 2) == "Bt")) {
    text.remove_prefix(2);
  }
  std::optional<std::uint64_t> number = mx::driver::ParseDecimal(text);
  // The bound is tested before the cast: 4294968174 is 2^32 + 878 and would otherwise shrink to
  // 878 in a 32-bit int and pass for a chip.
  return number && *number < 10000 ? Bt8x8ChipOfNumber(static_cast<int>(*number)) : nullptr;
}

// "81:2", as a node's dev file in sysfs gives it.
std::optional<mx::vcard::VirtualCard::V4l2Node> ParseDeviceNumbers(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> major = mx::driver::ParseDecimal(text.substr(0, colon));
  const std::optional<std::uint64_t> minor = mx::driver::ParseDecimal(text.substr(colon + 1));
  // Linux device numbers have 12 bits for the major and 20 for the minor, so 4095:1048575 is the
  // highest pair taken; within these limits the casts below lose nothing.
  if (!major || !minor || *major > 0xfff || *minor > 0xfffff) return std::nullopt;
  return mx::vcard::VirtualCard::V4l2Node{0, static_cast<unsigned>(*major), static_cast<unsigned>(*minor)};
}

// Options may stand anywhere among the words; of the rest, the first is DIR and the others are
// chips. CreateTree is called only after the whole command line has been checked, so a usage error
// leaves the disk untouched.
int Create(const std::vector<std::string>& args) {
  bool force = false;
  bool decoding = true;
  bool expectNode = false;
  std::optional<mx::vcard::VirtualCard::V4l2Node> v4l2;
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    // Tested before the options, so the word after --bttv-node is always its value: "--bttv-node
    // --force" is refused as a bad number pair and does not set force.
    if (expectNode) {
      expectNode = false;
      v4l2 = ParseDeviceNumbers(arg);
      if (!v4l2) return UsageError("create: --bttv-node wants MAJOR:MINOR, not " + arg);
      continue;
    }
    if (arg == "--force" || arg == "-f") {
      force = true;
    } else if (arg == "--decoding-off") {
      decoding = false;
    } else if (arg == "--bttv-node") {
      expectNode = true;
    } else if (!arg.empty() && arg[0] == '-') {
      // A directory whose name starts with a dash has to be given as ./-name, since there is no
      // "--" to end the options.
      return UsageError("create: unknown option " + arg);
    } else {
      words.push_back(arg);
    }
  }
  // Still set here when --bttv-node was the last word and its value never came.
  if (expectNode) return UsageError("create: --bttv-node wants MAJOR:MINOR");
  if (words.empty()) return UsageError("create: which directory?");
  std::vector<mx::vcard::VirtualCard> cards;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const mx::vcard::Chip* chip = ParseChip(words[i]);
    if (chip == nullptr) return UsageError("create: unknown chip " + words[i] + " (848, 849, 878 or 879)");
    // The number of cards so far numbers the new one, 0 for the first and 1 for the second, so two
    // cards of the same chip still differ.
    cards.push_back(mx::vcard::StandardCard(*chip, static_cast<unsigned>(cards.size())));
  }
  if (cards.empty()) cards.push_back(mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), 0));
  // Applied after the loops because --decoding-off may follow the chips on the command line.
  for (mx::vcard::VirtualCard& card : cards) card.decoding = decoding;
  // The default card above keeps the list from being empty, which front() relies on. Without
  // --bttv-node this assigns an empty optional.
  cards.front().v4l2 = v4l2;
  if (cards.size() > mx::vcard::kMaxCards) {
    return UsageError("create: at most " + std::to_string(mx::vcard::kMaxCards) + " cards");
  }
  std::string why;
  if (!mx::vcard::CreateTree(words[0], cards, force, why)) return Fail(why);
  for (const auto& card : cards) {
    std::printf("%s  %s\n", card.name.c_str(), Bt8x8ChipText(*Bt8x8ChipOfDeviceId(card.device)).c_str());
  }
  return 0;
}

// The root must be a directory holding sys/bus/pci/devices.
bool CheckTree(const std::string& root, std::string& why) {
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) {
    why = root + ": " + mx::driver::SystemReason() + " (create a tree with: muxaphon-vcard create " + root + ")";
    return false;
  }
  const std::string devices = mx::driver::Sysroot(root).PciDevicesDir();
  // The order matters, as info is used twice: the first test reads what stat said of the root,
  // then the second stat overwrites it with the devices directory.
  if (!S_ISDIR(info.st_mode) || ::stat(devices.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    why = root + " is not a card tree: it has no directory " + devices;
    return false;
  }
  return true;
}

// A card that cannot be read does not stop the listing: it sets the status to 1 and the next card
// follows. An unreadable device list, or a tree without a card, ends in Fail instead.
int Show(const std::vector<std::string>& args) {
  if (args.size() != 1) return UsageError("show: give exactly one directory");
  const std::string& root = args[0];
  std::string why;
  if (!CheckTree(root, why)) return Fail(why);
  const mx::driver::Sysroot sysroot(root);
  mx::driver::Refusal refused;
  std::optional<mx::vcard::Bt8x8Devices> found = mx::vcard::FindBt8x8Devices(sysroot, refused);
  // No value means that the search itself failed; a search that found nothing returns an empty
  // list, which is dealt with after the loop.
  if (!found) return Fail(refused.Text());

  int status = 0;
  for (const mx::vcard::Bt8x8Device& device : found->cards) {
    std::printf("%s  %s (0x%04x:0x%04x)\n", device.name.c_str(), Bt8x8ChipText(*device.chip).c_str(), BT8X8_VENDOR_ID,
                device.chip->wDeviceId);
    std::optional<mx::vcard::CardRegisters> regs = mx::vcard::ReadCardRegisters(sysroot, device.dir, refused);
    if (!regs) {
      std::printf("  registers unreadable: %s\n", refused.Text().c_str());
      status = 1;
      continue;
    }
    std::printf("  input format (0x%03x) 0x%08x  multiplexer input %u\n", REG_INPUT_FORMAT, regs->inputFormat,
                mx::vcard::MultiplexerInput(regs->inputFormat));
    std::printf("  GPIO data    (0x%03x) 0x%08x\n", REG_GPIO_DATA, regs->gpioData);
    std::printf("  GPIO enable  (0x%03x) 0x%08x\n", REG_GPIO_OUT_ENABLE, regs->gpioEnable);
    std::printf("  pins show: %s\n", mx::vcard::DescribePins(*regs).c_str());
    mx::driver::Refusal uioWhy;
    // A card without a UIO entry gets no interrupts line and leaves the status as it is.
    if (std::optional<std::string> uio = mx::driver::FindUioName(sysroot, device.dir, uioWhy)) {
      std::optional<std::uint32_t> count = mx::driver::ReadUioEventCount(sysroot, device.dir, *uio, uioWhy);
      const std::string node = sysroot.DevNode(*uio);
      mx::driver::Refusal nodeWhy;
      // Only looked at (O_PATH): a reader opening the FIFO would tell "irq" that a driver listens.
      const bool nodeFits = mx::driver::OpenTreeFile(sysroot, node, mx::driver::TreeAccess::Look,
                                                     mx::driver::TreeFileKind::InterruptDevice, nodeWhy)
                                .valid();
      // Each half prints its value or the reason it is missing, so a good count still shows beside
      // a bad node. The temporary strings behind c_str() live until the printf statement ends.
      std::printf("  interrupts: %s on %s\n", count ? std::to_string(*count).c_str() : uioWhy.Text().c_str(),
                  nodeFits ? node.c_str() : nodeWhy.Text().c_str());
      if (!count || !nodeFits) status = 1;
    }
  }
  if (found->cards.empty()) {
    std::string message = "no Bt848-family card under " + sysroot.PciDevicesDir();
    // The devices passed over join the error text here, since they may explain why no card was
    // found; after a normal listing they go to stdout.
    for (const std::string& skipped : found->skipped) message += "\n  passed over " + skipped;
    return Fail(message);
  }
  for (const std::string& skipped : found->skipped) std::printf("passed over %s\n", skipped.c_str());
  return status;
}

// The first Bt8x8 card of the tree, or the device named by SLOT.
bool PickCard(const std::string& root, const std::string& slot, std::string& name, std::string& why) {
  if (!slot.empty()) {
    // Seven characters are the short form without a domain: "02:00.0" becomes "0000:02:00.0". Text
    // of other lengths goes to the parser unchanged.
    name = slot.size() == 7 ? "0000:" + slot : slot;
    // Parsed before the name becomes part of a path, so text that is not an address never reaches
    // DeviceDir.
    if (!mx::driver::ParsePciAddress(name)) {
      why = "not a slot: " + slot + " (DDDD:BB:SS.F or BB:SS.F)";
      return false;
    }
    struct stat info {};
    const std::string dir = mx::vcard::DeviceDir(root, name);
    // A named slot only has to exist; its chip is not looked at here, while the default below
    // picks from the Bt8x8 cards found.
    if (::stat(dir.c_str(), &info) != 0) {
      why = dir + ": " + mx::driver::SystemReason();
      return false;
    }
    return true;
  }
  mx::driver::Refusal refused;
  std::optional<mx::vcard::Bt8x8Devices> found = mx::vcard::FindBt8x8Devices(mx::driver::Sysroot(root), refused);
  if (!found) {
    why = refused.Text();
    return false;
  }
  if (found->cards.empty()) {
    why = "no Bt848-family card under " + mx::driver::Sysroot(root).PciDevicesDir();
    return false;
  }
  name = found->cards.front().name;
  return true;
}

// The last word is COUNT if it is a number, and a first word that is not taken as the count is
// SLOT. So "DIR 5" raises 5 on the first card, and "DIR 02:00.0 5" raises 5 on that slot.
int Irq(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 3) return UsageError("irq: give DIR, and optionally SLOT and COUNT");
  const std::string& root = args[0];
  std::string slot;
  std::uint64_t count = 1;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::optional<std::uint64_t> number = mx::driver::ParseDecimal(args[i]);
    // Compared in 64 bits, so the later cast to 32 bits cannot change the count.
    if (number && i + 1 == args.size() && *number <= mx::vcard::kMaxRaisedInterrupts) {
      count = *number;
    } else if (number && i + 1 == args.size()) {
      // A number above the limit gets its own message here; otherwise it would fall through and be
      // taken for a slot.
      return UsageError("irq: at most " + std::to_string(mx::vcard::kMaxRaisedInterrupts) +
                        " interrupts at once, not " + args[i]);
    } else if (slot.empty() && i == 1) {
      slot = args[i];
    } else {
      return UsageError("irq: not a count: " + args[i]);
    }
  }
  std::string why;
  if (!CheckTree(root, why)) return Fail(why);
  std::string name;
  if (!PickCard(root, slot, name, why)) return Fail(why);
  mx::vcard::RaisedInterrupts raised;
  if (!mx::vcard::RaiseInterrupts(root, name, static_cast<std::uint32_t>(count), raised, why)) {
    return Fail(name + ": " + why);
  }
  // Interrupts that nobody received are no failure: the line says they were only counted, and the
  // status stays 0.
  std::printf("%s: raised %llu interrupt%s, %u in all%s\n", name.c_str(), static_cast<unsigned long long>(count),
              count == 1 ? "" : "s", raised.total,
              raised.delivered ? "" : "; nobody has the interrupt enabled, so they were only counted");
  return 0;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("which command?");
  // A copy, not a reference: the erase below moves the remaining words down, and the command is
  // still compared after it.
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("muxaphon-vcard %s\n", MUXAPHON_VERSION);
    return 0;
  }
  if (command == "create") return Create(args);
  if (command == "show") return Show(args);
  if (command == "irq") return Irq(args);
  return UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come first, so that no tree file opened later lands on a closed standard descriptor and
  // gets the program's messages.
  if (!mx::posix::OpenNullOntoClosedStandardDescriptors()) return 1;
  mx::posix::FailWritesPastTheFileSizeLimit();
  return mx::posix::FinishStandardOutput("muxaphon-vcard", Run(argc, argv), 1);
}
