// SPDX-License-Identifier: MIT
#include "check_output.h"

#include <cstdio>

#include "json_writer.h"

namespace mx::check {
namespace {

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

std::string HolderText(const LockHolder& holder) {
  std::string text = holder.pid > 0 ? "pid " + std::to_string(holder.pid) : "a process this check could not name";
  if (!holder.program.empty()) text += " (" + holder.program + ")";
  return text;
}

void Lines(std::string& out, const char* label, const std::vector<std::string>& lines, const char* indent) {
  for (const std::string& line : lines) out += std::string(indent) + label + line + "\n";
}

std::string FileLine(const char* name, const FileAccess& file, const char* ability) {
  std::string line = std::string("  ") + name + ": " + file.path;
  if (file.exists) {
    line += "  " + (file.owner.empty() ? std::string("?") : file.owner) + ":" +
            (file.group.empty() ? std::string("?") : file.group) + " " + OctalMode(file.mode);
    if (file.type != "a regular file") line += " (" + file.type + ")";
  } else {
    line += "  missing";
  }
  return line + "  " + ability + ": " + (file.ok ? "yes" : "no") + "\n";
}

std::string DriverText(const DriverBinding& driver) {
  switch (driver.state) {
    case DriverBinding::State::None: return "none";
    case DriverBinding::State::Bound: return driver.name;
    case DriverBinding::State::Dangling: return "a link pointing nowhere (" + driver.target + ")";
    case DriverBinding::State::Unknown: break;
  }
  return "unknown";
}

std::string CardText(const CardReport& card) {
  std::string out = card.address + "  " + card.chip + " (" + Hex(card.vendor, 4) + ":" + Hex(card.device, 4) + ")";
  if (card.subsystemVendor && card.subsystemDevice) {
    out += ", subsystem " + Hex(*card.subsystemVendor, 4) + ":" + Hex(*card.subsystemDevice, 4);
  }
  out += "\n  kernel driver: " + DriverText(card.driver) + "\n";
  out += FileLine("config", card.config, "open for reading");
  out += FileLine("resource0", card.resource0, "map");
  out += "  held by: ";
  if (card.held == Tristate::Unknown) {
    out += "unknown";
  } else {
    std::string holders;
    for (const LockHolder& holder : card.holders) {
      if (holder.blocks) holders += (holders.empty() ? "" : ", ") + HolderText(holder);
    }
    out += holders.empty() ? "nobody" : holders;
  }
  out += "\n  interrupts (UIO): ";
  out += card.uio.entry.empty() ? "not bound to UIO (muxaphon does not need it)"
                                : card.uio.entry + ", " + card.uio.node + " (" + card.uio.nodeType + ")";
  out += "\n";
  if (card.registers) {
    char line[160];
    std::snprintf(line, sizeof line, "  registers: input format 0x%08x, GPIO data 0x%08x, GPIO output enable 0x%08x\n",
                  card.registers->inputFormat, card.registers->gpioData, card.registers->gpioEnable);
    out += line;
    out += "  pins show: " + card.pins + "\n";
  }
  Lines(out, "problem: ", card.problems, "  ");
  Lines(out, "note: ", card.notes, "  ");
  Lines(out, "not found out: ", card.unknown, "  ");
  out += !card.usable ? "  => muxaphon cannot use this card\n"
         : card.probed ? "  => muxaphon can use this card\n"
                       : "  => muxaphon could use this card, but does not try it\n";
  return out;
}

void FileJson(JsonWriter& json, const FileAccess& file) {
  json.BeginObject().Key("path").String(file.path).Key("exists").Bool(file.exists);
  if (file.exists) {
    json.Key("type").String(file.type).Key("mode").String(OctalMode(file.mode));
    json.Key("owner").String(file.owner).Key("group").String(file.group);
  }
  json.Key("ok").Bool(file.ok);
  if (!file.ok) json.Key("reason").String(file.why);
  json.EndObject();
}

void CardJson(JsonWriter& json, const CardReport& card) {
  json.BeginObject();
  json.Key("address").String(card.address).Key("chip").String(card.chip);
  json.Key("vendor").String(Hex(card.vendor, 4)).Key("device").String(Hex(card.device, 4));
  json.Key("subsystem_vendor");
  card.subsystemVendor ? json.String(Hex(*card.subsystemVendor, 4)) : json.Null();
  json.Key("subsystem_device");
  card.subsystemDevice ? json.String(Hex(*card.subsystemDevice, 4)) : json.Null();
  json.Key("driver").BeginObject().Key("state").String(DriverStateName(card.driver.state));
  if (!card.driver.name.empty()) json.Key("name").String(card.driver.name);
  if (!card.driver.target.empty()) json.Key("link").String(card.driver.target);
  json.EndObject();
  json.Key("config");
  FileJson(json, card.config);
  json.Key("resource0");
  FileJson(json, card.resource0);
  json.Key("held").String(TristateName(card.held)).Key("locks").BeginArray();
  for (const LockHolder& holder : card.holders) {
    json.BeginObject().Key("pid");
    holder.pid > 0 ? json.Number(holder.pid) : json.Null();
    json.Key("program");
    holder.program.empty() ? json.Null() : json.String(holder.program);
    json.Key("kind").String(holder.kind).Key("blocks").Bool(holder.blocks).EndObject();
  }
  json.EndArray();
  json.Key("uio");
  if (card.uio.entry.empty()) {
    json.Null();
  } else {
    json.BeginObject().Key("entry").String(card.uio.entry).Key("node").String(card.uio.node);
    json.Key("node_type").String(card.uio.nodeType).EndObject();
  }
  json.Key("registers");
  if (card.registers) {
    json.BeginObject().Key("input_format").Number(card.registers->inputFormat);
    json.Key("gpio_data").Number(card.registers->gpioData);
    json.Key("gpio_output_enable").Number(card.registers->gpioEnable);
    json.Key("pins").String(card.pins).EndObject();
  } else {
    json.Null();
  }
  json.Key("usable").Bool(card.usable).Key("probed").Bool(card.probed);
  json.Key("problems").Strings(card.problems).Key("notes").Strings(card.notes).Key("unknown").Strings(card.unknown);
  json.EndObject();
}

}  // namespace

std::string ReportText(const Report& report) {
  std::string out = "user: " + (report.user.empty() ? "?" : report.user) + " (uid " + std::to_string(report.uid) +
                    "), groups:";
  for (const std::string& group : report.groups) out += " " + group;
  out += "\ncard group: " + report.cardGroup + "\n";
  if (report.root != "/") out += "root: " + report.root + " (MUXAPHON_SYSROOT)\n";
  out += "kernel lockdown: " + std::string(LockdownName(report.lockdown.state));
  if (report.lockdown.state == Lockdown::Unknown && !report.lockdown.word.empty()) {
    out += " [" + report.lockdown.word + "]";
  }
  out += "\nstrict I/O memory: " + std::string(TristateName(report.ioMemory.strict));
  if (report.ioMemory.relaxedOnCommandLine) out += " (iomem=relaxed on the kernel command line)";
  if (!report.ioMemory.configSource.empty()) out += " (kernel config " + report.ioMemory.configSource + ")";
  out += "\n";
  Lines(out, "problem: ", report.problems, "");
  Lines(out, "note: ", report.notes, "");
  Lines(out, "not found out: ", report.unknown, "");
  for (const CardReport& card : report.cards) {
    out += '\n';
    out += CardText(card);
  }
  out += report.usable ? "\nmuxaphon can use a card as this user.\n" : "\nmuxaphon cannot use a card as this user.\n";
  return out;
}

std::string ReportJson(const Report& report, const std::string& version) {
  JsonWriter json;
  json.BeginObject();
  json.Key("program").String("muxaphon-check").Key("version").String(version);
  json.Key("root").String(report.root);
  json.Key("user").BeginObject().Key("uid").Number(report.uid).Key("name");
  report.user.empty() ? json.Null() : json.String(report.user);
  json.Key("groups").Strings(report.groups).EndObject();
  json.Key("card_group").String(report.cardGroup);
  json.Key("kernel").BeginObject();
  json.Key("lockdown").BeginObject().Key("state").String(report.lockdown.state == Lockdown::Absent
                                                             ? "absent"
                                                             : LockdownName(report.lockdown.state));
  if (!report.lockdown.word.empty()) json.Key("word").String(report.lockdown.word);
  json.EndObject();
  json.Key("strict_io_memory").BeginObject().Key("state").String(TristateName(report.ioMemory.strict));
  json.Key("iomem_relaxed").Bool(report.ioMemory.relaxedOnCommandLine);
  json.Key("config");
  report.ioMemory.configSource.empty() ? json.Null() : json.String(report.ioMemory.configSource);
  json.EndObject().EndObject();
  json.Key("cards").BeginArray();
  for (const CardReport& card : report.cards) CardJson(json, card);
  json.EndArray();
  json.Key("usable").Bool(report.usable);
  json.Key("problems").Strings(report.problems).Key("notes").Strings(report.notes).Key("unknown").Strings(report.unknown);
  json.EndObject();
  return json.Text();
}

}  // namespace mx::check
