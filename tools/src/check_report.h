// SPDX-License-Identifier: MIT
// muxaphon-check: what stands between this user and each Bt848-family card, gathered into
// one report that is printed as text or as JSON.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check_kernel.h"
#include "driver/bound_driver.h"
#include "check_locks.h"
#include "check_v4l2.h"
#include "pin_decoder.h"

namespace mx::check {

// A card file as this user meets it: what it is, whose, and whether it opens (and maps) as
// the driver service opens it.
struct FileAccess {
  std::string path;
  bool exists = false;
  std::string type;  // "a regular file", ...
  unsigned mode = 0;
  std::string owner, group;  // names, or numbers where the account files have none
  bool ok = false;
  std::string why;  // the refusal, naming the file
};

using driver::DriverBinding;  // as the driver service reads the link
const char* DriverStateName(DriverBinding::State state);

struct UioBinding {
  std::string entry;  // "uio0", empty when the card has none
  std::string node;   // its dev/uioN
  std::string nodeType;
};

struct CardReport {
  std::string address;
  std::string chip;  // "BT 878"
  std::uint32_t vendor = 0, device = 0;
  std::optional<std::uint32_t> subsystemVendor, subsystemDevice;
  DriverBinding driver;
  FileAccess config;     // opened for reading, as the driver service reads the command register
  FileAccess resource0;  // opened and mapped for reading and writing; the card lock is on it
  Tristate held = Tristate::Unknown;
  std::vector<LockHolder> holders;
  UioBinding uio;
  std::optional<vcard::CardRegisters> registers;
  std::string pins;                   // which models' patterns the registers show
  bool usable = false;                // nothing stands in the way of opening it
  bool probed = true;                 // the first card of its chip, the one the program tries
  std::vector<std::string> problems;  // each stops muxaphon, with what to do
  std::vector<std::string> warnings;  // muxaphon goes on, but not as the user may expect
  std::vector<std::string> notes;     // worth knowing, stops nothing
  std::vector<std::string> unknown;   // what could not be found out
  // The route the program takes: "v4l2" when a kernel driver's video node is the card, else
  // "registers". On the V4L2 route what the node and its driver said.
  std::string route;
  std::optional<driver::V4l2Assessment> v4l2;
};

struct Report {
  std::string root;  // "/" or MUXAPHON_SYSROOT
  uid_t uid = 0;
  std::string user;                 // empty when the passwd file has no name for the uid
  std::vector<std::string> groups;  // this process's groups, by name where known
  std::string cardGroup;            // the group the package grants the cards to
  LockdownState lockdown;
  IoMemoryState ioMemory;
  std::vector<CardReport> cards;
  bool usable = false;  // muxaphon could use a card as this user
  std::vector<std::string> problems, notes, unknown;
};

// "0664": a file's permission bits as chmod takes them.
std::string OctalMode(unsigned mode);

// The whole check under ROOT; STORED, the card model the settings file holds, for what it means
// on each route.
Report RunCheck(const std::string& root, const std::string& cardGroup,
                const std::optional<StoredModel>& stored = std::nullopt);

}  // namespace mx::check
