// SPDX-License-Identifier: MIT
#include "check_output.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <utility>

#include "mx/posix/text.h"
#include "card/bttv_cards.h"
#include "card/card_profile.h"
#include "check_v4l2.h"
#include "printable_text.h"

namespace mx::check {
namespace {

// Turns a finished Report, or the table of card models, into text for people or JSON for scripts;
// it only formats and looks up, and does not examine the machine. ReportText writes the machine's
// lines, then a block for each card through CardText, which goes on to V4l2Text or
// RegisterPathText according to the card's route. ReportJson takes the same path through CardJson,
// V4l2Json and FileJson. The text replaces an unknown value with a word or a question mark, while
// the JSON mostly uses null or leaves the member out.
std::string HolderText(const LockHolder& holder) {
  // A pid of 0 means that the owner was not found out. Testing for more than 0 also keeps -1, the
  // kernel's value for an open-file-description lock, from being printed as a process.
  std::string text = holder.pid > 0 ? "pid " + std::to_string(holder.pid) : "a process this check could not name";
  if (!holder.program.empty()) text += " (" + Printable(holder.program) + ")";
  return text;
}

// An empty list adds nothing, so callers can pass each list of findings without testing it first.
void Lines(std::string& out, const char* label, const std::vector<std::string>& lines, const char* indent) {
  for (const std::string& line : lines) out += std::string(indent) + label + Printable(line) + "\n";
}

// ABILITY names what was tried on the file, and yes or no is the result of that attempt, not a
// conclusion from the mode shown beside it. The reason for a no is not given here; FileJson has
// it.
std::string FileLine(const char* name, const FileAccess& file, const char* ability) {
  std::string line = std::string("  ") + name + ": " + Printable(file.path);
  if (file.exists) {
    // Describe fills in the names by a second look at the file, after LookAt has set exists, so
    // they can be empty for a file that exists.
    line += "  " + (file.owner.empty() ? std::string("?") : Printable(file.owner)) + ":" +
            (file.group.empty() ? std::string("?") : Printable(file.group)) + " " + OctalMode(file.mode);
    // The type is said only when it is unexpected. The comparison relies on the exact wording of
    // driver::FileKindName: if that changes, regular files get the remark too.
    if (file.type != "a regular file") line += " (" + file.type + ")";
  } else {
    line += "  missing";
  }
  return line + "  " + ability + ": " + (file.ok ? "yes" : "no") + "\n";
}

// Says more than DriverStateName: the driver's name when bound, the link's target when dangling.
// Unknown leaves the switch for the return below it.
std::string DriverText(const DriverBinding& driver) {
  switch (driver.state) {
    case DriverBinding::State::None: return "none";
    case DriverBinding::State::Bound: return Printable(driver.name);
    case DriverBinding::State::Dangling: return "a link pointing nowhere (" + Printable(driver.target) + ")";
    case DriverBinding::State::Unknown: break;
  }
  return "unknown";
}

std::string RegisterPathText(const CardReport& card);
std::string V4l2Text(const driver::V4l2Assessment& v4l2);

std::string CardText(const CardReport& card) {
  std::string out = Printable(card.address) + "  " + card.chip + " (" + posix::FormatHex(card.vendor, 4) + ":" +
                    posix::FormatHex(card.device, 4) + ")";
  // One id without the other is not shown here; the JSON gives each on its own.
  if (card.subsystemVendor && card.subsystemDevice) {
    out +=
        ", subsystem " + posix::FormatHex(*card.subsystemVendor, 4) + ":" + posix::FormatHex(*card.subsystemDevice, 4);
  }
  out += "\n  kernel driver: " + DriverText(card.driver) + "\n";
  // For a V4L2 card CheckCard returns before it looks at config, resource0, the locks or UIO, so
  // RegisterPathText would print fields that were never filled in.
  if (card.v4l2) {
    out += V4l2Text(*card.v4l2);
  } else {
    out += RegisterPathText(card);
  }
  Lines(out, "problem: ", card.problems, "  ");
  Lines(out, "warning: ", card.warnings, "  ");
  Lines(out, "note: ", card.notes, "  ");
  Lines(out, "not found out: ", card.unknown, "  ");
  // Usable is tested first, so a card with problems gets the first line whether probed or not.
  // RunCheck sets probed only for the first card of each chip, so a second, faultless card of the
  // same chip gets the third line.
  out += !card.usable  ? "  => muxaphon cannot use this card\n"
         : card.probed ? "  => muxaphon can use this card\n"
                       : "  => muxaphon could use this card, but does not try it\n";
  return out;
}

// The register path: the files the driver service opens and maps, the lock, UIO, the registers.
std::string RegisterPathText(const CardReport& card) {
  std::string out = "  route: registers (through the driver service)\n";
  out += FileLine("config", card.config, "open for reading");
  out += FileLine("resource0", card.resource0, "map");
  out += "  held by: ";
  // Unknown is kept apart from an empty list, so that "nobody" is printed only when the check
  // could tell.
  if (card.held == Tristate::Unknown) {
    out += "unknown";
  } else {
    std::string holders;
    for (const LockHolder& holder : card.holders) {
      // Locks that leave the card free are in the list too, and CheckLock has put them in the
      // notes. The comma depends on the text so far, not on the position, since skipped holders
      // would otherwise leave a leading comma.
      if (holder.blocks) holders += (holders.empty() ? "" : ", ") + HolderText(holder);
    }
    out += holders.empty() ? "nobody" : holders;
  }
  out += "\n  interrupts (UIO): ";
  // CheckUio sets the node and its type whenever it sets the entry, with "missing" as the type
  // when the node cannot be looked at.
  out += card.uio.entry.empty()
             ? "not bound to UIO (muxaphon does not need it)"
             : Printable(card.uio.entry) + ", " + Printable(card.uio.node) + " (" + card.uio.nodeType + ")";
  out += "\n";
  if (card.registers) {
    // With three values of eight hex digits the line takes 90 characters including the newline, so
    // it fits; a longer wording must stay under 160 or snprintf cuts off its end.
    char line[160];
    std::snprintf(line, sizeof line, "  registers: input format 0x%08x, GPIO data 0x%08x, GPIO output enable 0x%08x\n",
                  card.registers->inputFormat, card.registers->gpioData, card.registers->gpioEnable);
    out += line;
    out += "  pins show: " + card.pins + "\n";
  }
  return out;
}

// The V4L2 route: the node, what its driver says of the card, the input each source takes.
std::string V4l2Text(const driver::V4l2Assessment& v4l2) {
  std::string out = "  route: V4L2, through " + Printable(v4l2.node.node) + " (the kernel driver's video node)\n";
  out += "  node name (sysfs): " + (v4l2.node.sysfsName.empty() ? std::string("?") : Printable(v4l2.node.sysfsName)) +
         "\n";
  if (v4l2.identity) {
    out += "  driver's card (VIDIOC_QUERYCAP): " + Printable(v4l2.identity->driver) + ", \"" +
           Printable(v4l2.identity->card) + "\"\n";
    out += "  inputs: " + Printable(driver::V4l2InputList(v4l2.inputs)) + "\n";
    out += "  sources: " + Printable(SourcesText(v4l2.inputs)) + "\n";
    // No value prints "none", 0 "off" and any other number "on". Presence is tested first, because
    // an empty optional must not be dereferenced.
    out += std::string("  auto_mute: ") + (!v4l2.autoMute ? "none" : *v4l2.autoMute != 0 ? "on" : "off") + "\n";
  }
  return out;
}

using Json = nlohmann::ordered_json;  // members in the order they are set: the order scripts see

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json FileJson(const FileAccess& file) {
  Json json;
  json["path"] = file.path;
  json["exists"] = file.exists;
  if (file.exists) {
    json["type"] = file.type;
    // Text, because a JSON number cannot keep the octal form: 0660 with its leading zero is not
    // valid JSON.
    json["mode"] = OctalMode(file.mode);
    json["owner"] = file.owner;
    json["group"] = file.group;
  }
  json["ok"] = file.ok;
  // The guard is on ok, not on an empty why, since CheckConfig stores a text in why even when the
  // open succeeded.
  if (!file.ok) json["reason"] = file.why;
  return json;
}

Json V4l2Json(const driver::V4l2Assessment& v4l2) {
  Json json;
  json["node"] = v4l2.node.node;
  json["sysfs_name"] = TextOrNull(v4l2.node.sysfsName);
  json["driver"] = v4l2.identity ? Json(v4l2.identity->driver) : Json(nullptr);
  json["card"] = v4l2.identity ? Json(v4l2.identity->card) : Json(nullptr);
  Json inputs = Json::array();
  for (const driver::V4l2Input& input : v4l2.inputs) {
    // The library makes an object of a braced list in which each element is a pair starting with a
    // string. One element of another shape would turn the whole into an array.
    inputs.push_back({{"index", input.index}, {"name", input.name}, {"tuner", input.tuner}});
  }
  json["inputs"] = std::move(inputs);
  Json sources;
  // Each source name is present even when no input serves it; its value is then null instead of an
  // input index.
  for (const long source : {0L, 1L, 2L, 3L}) {
    const driver::V4l2Input* input = driver::ChooseV4l2Input(v4l2.inputs, source);
    sources[driver::V4l2SourceName(source)] = input != nullptr ? Json(input->index) : Json(nullptr);
  }
  json["sources"] = std::move(sources);
  json["auto_mute"] = v4l2.autoMute ? Json(*v4l2.autoMute != 0) : Json(nullptr);
  return json;
}

// On the V4L2 route config, resource0, held, locks and uio keep their initial values and say
// nothing about the card, so a reader of the JSON has to look at "route" first.
Json CardJson(const CardReport& card) {
  Json json;
  json["address"] = card.address;
  json["chip"] = card.chip;
  json["vendor"] = posix::FormatHex(card.vendor, 4);
  json["device"] = posix::FormatHex(card.device, 4);
  json["subsystem_vendor"] = card.subsystemVendor ? Json(posix::FormatHex(*card.subsystemVendor, 4)) : Json(nullptr);
  json["subsystem_device"] = card.subsystemDevice ? Json(posix::FormatHex(*card.subsystemDevice, 4)) : Json(nullptr);
  Json driver;
  driver["state"] = DriverStateName(card.driver.state);
  if (!card.driver.name.empty()) driver["name"] = card.driver.name;
  if (!card.driver.target.empty()) driver["link"] = card.driver.target;
  json["driver"] = std::move(driver);
  json["config"] = FileJson(card.config);
  json["resource0"] = FileJson(card.resource0);
  json["held"] = TristateName(card.held);
  Json locks = Json::array();
  // Unlike the text's "held by" line this lists the sparing locks as well; "blocks" tells them
  // apart.
  for (const LockHolder& holder : card.holders) {
    Json lock;
    lock["pid"] = holder.pid > 0 ? Json(holder.pid) : Json(nullptr);
    lock["program"] = TextOrNull(holder.program);
    lock["kind"] = holder.kind;
    lock["blocks"] = holder.blocks;
    locks.push_back(std::move(lock));
  }
  json["locks"] = std::move(locks);
  // A default Json is null and becomes an object when its first member is set, so skipping the
  // block below is what gives null.
  Json uio;  // null without UIO
  if (!card.uio.entry.empty()) {
    uio["entry"] = card.uio.entry;
    uio["node"] = card.uio.node;
    uio["node_type"] = card.uio.nodeType;
  }
  json["uio"] = std::move(uio);
  Json registers;  // null when they could not be read
  if (card.registers) {
    // Written as plain numbers, so in decimal: what the text shows as 0x00000010 is 16 here.
    registers["input_format"] = card.registers->inputFormat;
    registers["gpio_data"] = card.registers->gpioData;
    registers["gpio_output_enable"] = card.registers->gpioEnable;
    registers["pins"] = card.pins;
  }
  json["registers"] = std::move(registers);
  json["route"] = card.route;
  json["v4l2"] = card.v4l2 ? V4l2Json(*card.v4l2) : Json(nullptr);
  json["usable"] = card.usable;
  json["probed"] = card.probed;
  json["problems"] = card.problems;
  json["warnings"] = card.warnings;
  json["notes"] = card.notes;
  json["unknown"] = card.unknown;
  return json;
}

}  // namespace

std::string ReportText(const Report& report) {
  std::string out = "user: " + (report.user.empty() ? "?" : Printable(report.user)) + " (uid " +
                    std::to_string(report.uid) + "), groups:";
  for (const std::string& group : report.groups) out.append(" ").append(Printable(group));
  out += "\ncard group: " + report.cardGroup + "\n";
  if (report.root != "/") out += "root: " + Printable(report.root) + " (MUXAPHON_SYSROOT)\n";
  out += "kernel lockdown: " + std::string(LockdownName(report.lockdown.state));
  // The kernel's own word helps only where the state was not recognised; the JSON gives it
  // whenever there is one.
  if (report.lockdown.state == Lockdown::Unknown && !report.lockdown.word.empty()) {
    out += " [" + Printable(report.lockdown.word) + "]";
  }
  out += "\nstrict I/O memory: " + std::string(TristateName(report.ioMemory.strict));
  if (report.ioMemory.relaxedOnCommandLine) out += " (iomem=relaxed on the kernel command line)";
  if (!report.ioMemory.configSource.empty()) {
    out += " (kernel config " + Printable(report.ioMemory.configSource) + ")";
  }
  out += "\n";
  Lines(out, "problem: ", report.problems, "");
  Lines(out, "note: ", report.notes, "");
  Lines(out, "not found out: ", report.unknown, "");
  for (const CardReport& card : report.cards) {
    out += '\n';
    out += CardText(card);
  }
  // This needs one card that is both usable and probed, so it can say "cannot" below a card that
  // muxaphon "could use".
  out += report.usable ? "\nmuxaphon can use a card as this user.\n" : "\nmuxaphon cannot use a card as this user.\n";
  // Each text from the system is shown above as Printable; this catches any that is not.
  return Printable(out, true);
}

// The row's index in g_CardProfiles is the Typ number itself, so reordering the table changes what
// a stored number means.
std::string ModelsText() {
  std::string out = "Typ  card model              bttv card\n";
  for (int model = 0; model < CARD_PROFILE_COUNT; ++model) {
    const CARD_PROFILE& row = g_CardProfiles[model];
    const BTTV_CARD* board = BttvCardOfNumber(row.nBttvCard);
    char line[256];
    // The width of 22 pads short names but does not cut long ones, which push the last column to
    // the right.
    std::snprintf(line, sizeof line, "%3d  %-22s  %d (%s)\n", model, row.name, row.nBttvCard,
                  board != nullptr ? board->pszName : "?");
    out += line;
  }
  return out;
}

std::string ModelsJson() {
  Json models = Json::array();
  for (int model = 0; model < CARD_PROFILE_COUNT; ++model) {
    const CARD_PROFILE& row = g_CardProfiles[model];
    const BTTV_CARD* board = BttvCardOfNumber(row.nBttvCard);
    models.push_back({{"typ", model},
                      {"name", row.name},
                      {"bttv_card", row.nBttvCard},
                      {"bttv_name", board != nullptr ? Json(board->pszName) : Json(nullptr)}});
  }
  return models.dump(2) + "\n";
}

std::string ReportJson(const Report& report, const std::string& version) {
  Json json;
  json["program"] = "muxaphon-check";
  json["version"] = version;
  json["root"] = report.root;
  Json user;
  user["uid"] = report.uid;
  user["name"] = TextOrNull(report.user);
  user["groups"] = report.groups;
  json["user"] = std::move(user);
  json["card_group"] = report.cardGroup;
  Json lockdown;
  // Absent has its own word here, independent of how LockdownName words it for the text report.
  lockdown["state"] = report.lockdown.state == Lockdown::Absent ? "absent" : LockdownName(report.lockdown.state);
  if (!report.lockdown.word.empty()) lockdown["word"] = report.lockdown.word;
  Json ioMemory;
  ioMemory["state"] = TristateName(report.ioMemory.strict);
  ioMemory["iomem_relaxed"] = report.ioMemory.relaxedOnCommandLine;
  ioMemory["config"] = TextOrNull(report.ioMemory.configSource);
  // Both objects are moved into the result and must not be used after this line.
  json["kernel"] = {{"lockdown", std::move(lockdown)}, {"strict_io_memory", std::move(ioMemory)}};
  Json cards = Json::array();
  for (const CardReport& card : report.cards) cards.push_back(CardJson(card));
  json["cards"] = std::move(cards);
  json["usable"] = report.usable;
  json["problems"] = report.problems;
  json["notes"] = report.notes;
  json["unknown"] = report.unknown;
  // Names from the system may hold any byte: those that are not UTF-8 become U+FFFD rather
  // than ending the report.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace mx::check
