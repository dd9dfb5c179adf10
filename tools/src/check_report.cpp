// SPDX-License-Identifier: MIT
#include "check_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bt8x8_devices.h"
#include "card/card_needs.h"
#include "card/card_profile.h"
#include "card/chips.h"
#include "card_view.h"
#include "driver/accounts.h"
#include "driver/bound_driver.h"
#include "driver/card_assessment.h"
#include "driver/pci_regions.h"
#include "driver/refusal_advice.h"
#include "driver/sysfs_file.h"
#include "driver/sysroot.h"
#include "driver/uio_device.h"
#include "mx/posix/retry.h"
#include "mx/posix/text.h"
#include "proc_file.h"

namespace mx::check {
namespace {

// The accounts as the driver service reads them for its advice.
using driver::CurrentIdentity;
using driver::GroupById;
using driver::GroupByName;
using driver::GroupEntry;
using driver::GroupFile;
using driver::Identity;
using driver::ListsMember;
using driver::ReadGroupFile;
using driver::UserNameIn;

// The one driver that is expected on a card: it gives the interrupt device and claims none of
// the card's registers.
constexpr const char* kUioDriver = "uio_pci_generic";

// What the whole check knows about this process and the machine, for each card.
struct Context {
  driver::Sysroot sysroot{"/"};  // every file is read inside it, as the driver service reads the card's
  Identity identity;
  std::string user;
  GroupFile groupFile;
  std::string cardGroup;
  LockdownState lockdown;
  IoMemoryState ioMemory;
  std::optional<StoredModel> stored;

  // A gid without an entry in the group file is shown as its number, so a message can always name
  // a group, for example "44" where no name is known.
  std::string GroupName(gid_t gid) const {
    const GroupEntry* group = GroupById(groupFile, gid);
    return group != nullptr ? group->name : std::to_string(gid);
  }
  // This process's own uid takes the name already found, because UserOf may have got it from the
  // system's account lookup, which the passwd file alone would not give. Other uids are looked up
  // in the tree and fall back to the number.
  std::string UserName(uid_t uid) const {
    if (uid == identity.uid && !user.empty()) return user;
    if (std::optional<std::string> name = UserNameIn(sysroot, uid)) return *name;
    return std::to_string(uid);
  }
  bool LockdownBlocks() const { return driver::LockdownBlocksRegisters(lockdown); }
};

// Looks without opening. On failure the result still carries the path and the refusal, with exists
// left false; ok is untouched, because only an open can settle it. Owner and group are left to
// Describe, which the callers use only for the files whose details go into the report.
FileAccess LookAt(const Context& context, const std::string& path) {
  FileAccess file;
  file.path = path;
  struct stat info {};
  driver::Refusal looked;
  if (!LookInTree(context.sysroot, path, info, looked)) {
    file.why = looked.Text();
    return file;
  }
  file.exists = true;
  file.type = driver::FileKindName(info.st_mode);
  file.mode = info.st_mode & 07777u;
  return file;
}

// Adds the names of owner and group. It looks at the file again, and if the file has gone since
// LookAt, the two stay empty and nothing is reported.
void Describe(const Context& context, FileAccess& file) {
  struct stat info {};
  driver::Refusal why;
  if (!file.exists || !LookInTree(context.sysroot, file.path, info, why)) return;
  file.owner = context.UserName(info.st_uid);
  file.group = context.GroupName(info.st_gid);
}

// The refusal of a file that would not open, with what to do, as the driver service words it.
std::string Refusal(const Context& context, const std::string& dir, driver::Refusal refused) {
  driver::AddRefusalAdvice(context.sysroot, dir, refused, false);
  return refused.Text();
}

// The device's driver link as the driver service reads it; what is not known is said.
DriverBinding ReadDriverLink(const driver::Sysroot& sysroot, const std::string& dir,
                             std::vector<std::string>& unknown) {
  // The binding is returned whatever its state. Only Bound leads to advice in CheckDriver; the two
  // states that leave the question open add a line here, and None adds nothing.
  DriverBinding binding = driver::ReadBoundDriver(sysroot, dir);
  if (binding.state == DriverBinding::State::Unknown) {
    unknown.push_back("which kernel driver is bound: " + binding.why);
  } else if (binding.state == DriverBinding::State::Dangling) {
    unknown.push_back("whether a kernel driver is bound: " + dir + "/driver points nowhere (" + binding.target + ")");
  }
  return binding;
}

std::optional<std::uint32_t> ConfigWord16(const driver::Sysroot& sysroot, const std::string& configPath, off_t at) {
  driver::Refusal why;
  posix::UniqueFd fd =
      driver::OpenTreeFile(sysroot, configPath, driver::TreeAccess::Read, driver::TreeFileKind::Attribute, why);
  std::uint8_t bytes[2];
  if (!fd.valid() || posix::RetryOnInterrupt([&] { return ::pread(fd.get(), bytes, 2, at); }) != 2) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8));
}

// A 16-bit id file such as "subsystem_vendor" ("0x0070\n").
std::optional<std::uint32_t> IdWord(const driver::Sysroot& sysroot, const std::string& path) {
  driver::Refusal why;
  std::optional<std::uint64_t> value = driver::ReadHexFile(sysroot, path, why);
  // A value wider than 16 bits cannot be an id. It is treated like an unreadable file, so
  // ReadSubsystem goes on to the configuration space.
  if (!value || *value > 0xffff) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// The two ids are filled independently, so one may come from its own file and the other from
// config. The tests ask whether a value is present, not whether it is nonzero: an id of 0x0000
// that was read is kept.
void ReadSubsystem(const driver::Sysroot& sysroot, const std::string& dir, CardReport& card) {
  card.subsystemVendor = IdWord(sysroot, dir + "/subsystem_vendor");
  card.subsystemDevice = IdWord(sysroot, dir + "/subsystem_device");
  // A tree without the files: the configuration space holds the same words.
  if (!card.subsystemVendor) card.subsystemVendor = ConfigWord16(sysroot, dir + "/config", 0x2c);
  if (!card.subsystemDevice) card.subsystemDevice = ConfigWord16(sysroot, dir + "/config", 0x2e);
  if (!card.subsystemVendor || !card.subsystemDevice) {
    card.unknown.push_back("the subsystem ids: neither " + dir + "/subsystem_vendor and subsystem_device nor " + dir +
                           "/config could be read");
  }
}

// config for reading, as the driver service reads it.
void CheckConfig(const Context& context, const std::string& dir, CardReport& card) {
  card.config = LookAt(context, dir + "/config");
  Describe(context, card.config);
  posix::UniqueFd fd;
  if (card.config.exists) {
    driver::Refusal refused;
    fd = driver::OpenTreeFile(context.sysroot, card.config.path, driver::TreeAccess::Read,
                              driver::TreeFileKind::Attribute, refused);
    card.config.why = Refusal(context, dir, refused);
  }
  card.config.ok = fd.valid();
}

// Whether a lock on byte 0 of the card's lock file (resource0) stands in the way, and whose it is.
void CheckLock(const Context& context, const std::string& dir, CardReport& card) {
  const std::string path = driver::CardLockFilePath(dir);
  driver::Refusal ignored;
  posix::UniqueFd fd = driver::OpenTreeFile(context.sysroot, path, driver::TreeAccess::ReadWrite,
                                            driver::TreeFileKind::Attribute, ignored);
  if (!fd.valid())
    fd =
        driver::OpenTreeFile(context.sysroot, path, driver::TreeAccess::Read, driver::TreeFileKind::Attribute, ignored);

  struct stat info {};
  driver::Refusal why;
  if (!LookInTree(context.sysroot, path, info, why)) {
    card.unknown.push_back("whether another process holds the card: its lock file " + path + " cannot be looked at");
    return;
  }
  const std::string proc = TreePath(context.sysroot, "proc");
  LockSearch search = FindLockHolders(context.sysroot, proc, IdentityOf(info.st_dev, info.st_ino));
  card.holders = search.holders;
  bool blocked = false;
  for (const LockHolder& holder : card.holders) blocked = blocked || holder.blocks;

  // The lock itself answers for this file, whatever the lock list says.
  if (fd.valid()) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    if (::fcntl(fd.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && !blocked) {
      blocked = true;
      // A POSIX lock gives its owner's pid; an open-file-description lock gives -1.
      const std::int64_t pid = probe.l_pid > 0 ? probe.l_pid : 0;
      const std::string program = pid > 0 ? ProgramOf(context.sysroot, proc, pid) : "";
      card.holders.push_back({pid, program, pid > 0 ? "POSIX" : "OFDLCK", true, 0, {}});
      if (pid == 0) card.unknown.push_back("which process holds the card's lock: the lock list does not name it");
    }
  }
  card.held = blocked ? Tristate::Yes : (fd.valid() || search.read ? Tristate::No : Tristate::Unknown);
  // With the file open the lock itself said whether the card is free; the list only names holders.
  if (!fd.valid() || blocked) {
    for (std::string& line : search.unknown) card.unknown.push_back(std::move(line));
  }
  if (!search.passedOver.empty()) card.unknown.push_back(search.passedOver);
  for (const LockHolder& holder : card.holders) {
    const std::string who = holder.pid > 0 ? "pid " + std::to_string(holder.pid) +
                                                 (holder.program.empty() ? "" : " (" + holder.program + ")")
                                           : "a process this check could not name";
    if (holder.blocks) {
      card.problems.push_back("another program holds the card: " + who + "; muxaphon can use it when that one ends");
    } else {
      card.notes.push_back(who + " holds " + SparedLockText(holder, path));
    }
  }
}

// resource0 opened and mapped for reading and writing, as the driver service maps it; the
// registers read through the mapping.
// Only the mapping itself, which the assessment leaves to the registration, adds a problem.
void CheckRegisters(const Context& context, const std::string& dir, CardReport& card, bool& mapRefusedByKernel) {
  card.resource0 = LookAt(context, dir + "/resource0");
  Describe(context, card.resource0);
  vcard::RegisterRead read = vcard::MapCardRegisters(context.sysroot, dir, true);
  card.resource0.ok = read.registers.has_value();
  if (card.resource0.ok) {
    card.registers = read.registers;
    card.pins = vcard::DescribePins(*read.registers);
    return;
  }
  card.resource0.why =
      read.reached == vcard::RegisterRead::Step::Open ? Refusal(context, dir, read.why) : read.why.Text();
  // Before the mapping the assessment has said why.
  if (read.reached != vcard::RegisterRead::Step::Map || !card.problems.empty()) return;
  // Lockdown refuses with EPERM, strict I/O memory with a driver bound with EINVAL: each is
  // said once, with what to do, by the machine's and the driver's checks.
  if (read.why.error == EPERM && context.LockdownBlocks()) return;
  if (read.why.error == EINVAL && card.driver.state == DriverBinding::State::Bound && card.driver.name != kUioDriver) {
    mapRefusedByKernel = true;
    return;
  }
  if (read.why.error == EPERM) {
    card.problems.push_back(read.why.Text() + ": the kernel refuses the mapping, as it does in lockdown");
    return;
  }
  card.problems.push_back(read.why.Text());
}

void CheckDriver(const Context& context, CardReport& card, bool mapRefusedByKernel) {
  if (card.driver.state != DriverBinding::State::Bound || card.driver.name == kUioDriver) return;
  const std::string& name = card.driver.name;
  const std::string unload = driver::UnloadRemedy(name) + " or boot the kernel with iomem=relaxed";
  const std::string pins = name + " may set the pins again when a TV program opens the card";
  if (context.ioMemory.strict == Tristate::Yes || mapRefusedByKernel) {
    card.problems.push_back("the kernel driver " + name +
                            " has claimed the card, and this kernel has strict I/O memory, so it refuses to map "
                            "resource0 while " +
                            name + " is bound: " + unload + "; " + pins);
  } else if (context.ioMemory.strict == Tristate::Unknown) {
    card.notes.push_back("the kernel driver " + name +
                         " is bound to the card; a kernel with strict I/O memory refuses "
                         "to map resource0 while it is: " +
                         unload + "; " + pins);
  } else {
    card.notes.push_back("the kernel driver " + name + " is bound to the card: " + pins +
                         "; to keep muxaphon's setting, " + driver::UnloadRemedy(name));
  }
}

void CheckUio(const Context& context, const std::string& dir, CardReport& card) {
  driver::Refusal why;
  std::optional<std::string> entry = driver::FindUioName(context.sysroot, dir, why);
  if (!entry) return;
  card.uio.entry = *entry;
  card.uio.node = context.sysroot.DevNode(*entry);
  struct stat info {};
  if (!LookInTree(context.sysroot, card.uio.node, info, why)) {
    card.uio.nodeType = "missing";
    card.notes.push_back(card.uio.node + " is missing, although " + dir + "/uio/" + *entry + " names it");
    return;
  }
  card.uio.nodeType = driver::FileKindName(info.st_mode);
  if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    card.notes.push_back(card.uio.node + " is " + card.uio.nodeType + ", not an interrupt device");
    return;
  }
  // Opened as the interrupt service opens it; muxaphon itself switches without interrupts.
  FileAccess node = LookAt(context, card.uio.node);
  driver::Refusal nodeRefused;
  posix::UniqueFd fd = driver::OpenTreeFile(context.sysroot, node.path, driver::TreeAccess::ReadWrite,
                                            driver::TreeFileKind::InterruptDevice, nodeRefused);
  if (!fd.valid()) {
    card.notes.push_back(Refusal(context, dir, nodeRefused) +
                         "; interrupts through the card access layer need it (muxaphon does not)");
  }
  // The interrupt service unmasks the line through config after each interrupt.
  FileAccess config = LookAt(context, card.config.path);
  driver::Refusal configRefused;
  posix::UniqueFd writable = driver::OpenTreeFile(context.sysroot, config.path, driver::TreeAccess::ReadWrite,
                                                  driver::TreeFileKind::Attribute, configRefused);
  if (config.exists && !writable.valid()) {
    card.notes.push_back(Refusal(context, dir, configRefused) +
                         "; interrupts through the card access layer need it for writing, to unmask the line after "
                         "each interrupt (muxaphon does not)");
  }
}

// On the register path the stored model's values are written: the models whose board the
// kernel's bttv list knows by the card's subsystem ids.
void SuggestModel(CardReport& card) {
  if (!card.subsystemVendor || !card.subsystemDevice) return;
  const BTTV_CARD* board = BttvCardOfSubsystem(*card.subsystemVendor, *card.subsystemDevice);
  if (board == nullptr) return;
  std::string models;
  for (int model = 0; model < CARD_PROFILE_COUNT; ++model) {
    if (g_CardProfiles[model].nBttvCard != board->nCard) continue;
    models += (models.empty() ? "" : " or ") + std::to_string(model) + " \"" + g_CardProfiles[model].name + "\"";
  }
  card.notes.push_back("the kernel's bttv list knows subsystem " + posix::FormatHex(*card.subsystemVendor, 4) + ":" +
                       posix::FormatHex(*card.subsystemDevice, 4) + " as its " + BttvCardText(*board) +
                       ": that board is card model " + models + " (Typ= in mx.ini)");
}

CardReport CheckCard(const Context& context, const vcard::Bt8x8Device& device) {
  CardReport card;
  card.address = device.name;
  card.chip = Bt8x8ChipText(*device.chip);
  card.vendor = BT8X8_VENDOR_ID;
  card.device = device.chip->wDeviceId;
  ReadSubsystem(context.sysroot, device.dir, card);
  card.driver = ReadDriverLink(context.sysroot, device.dir, card.unknown);
  // The card's verdict is the driver service's: what it finds first stops the program.
  const driver::CardAssessment assessment = driver::AssessCard(context.sysroot, device.dir, kCardControlNeeds);
  if (assessment.v4l2) {
    // The kernel driver's node is the card: the register path's files and rights do not matter.
    card.route = "v4l2";
    card.v4l2 = assessment.v4l2;
    V4l2Lines lines = JudgeV4l2Card(*assessment.v4l2, context.stored);
    card.problems = std::move(lines.problems);
    card.warnings = std::move(lines.warnings);
    card.notes = std::move(lines.notes);
    card.usable = card.problems.empty();
    return card;
  }
  CheckConfig(context, device.dir, card);
  card.route = "registers";
  if (!assessment.usable()) card.problems.push_back(assessment.refusal.Text());
  SuggestModel(card);
  CheckLock(context, device.dir, card);
  bool mapRefusedByKernel = false;
  CheckRegisters(context, device.dir, card, mapRefusedByKernel);
  CheckDriver(context, card, mapRefusedByKernel);
  CheckUio(context, device.dir, card);
  if (context.LockdownBlocks()) card.problems.push_back(driver::LockdownRemedy(context.lockdown));
  card.usable = card.problems.empty();
  return card;
}

std::string UserOf(const driver::Sysroot& sysroot, uid_t uid) {
  if (std::optional<std::string> name = UserNameIn(sysroot, uid)) return *name;
  if (sysroot.confined()) return {};
  // The machine's own accounts may come from elsewhere than the file (NSS).
  return driver::MachineUserName(uid).value_or("");
}

void CheckSystem(const Context& context, Report& report) {
  switch (context.lockdown.state) {
    case Lockdown::Integrity:
    case Lockdown::Confidentiality: report.problems.push_back(driver::LockdownRemedy(context.lockdown)); break;
    case Lockdown::Unknown:
      report.unknown.push_back("the kernel's lockdown: " + context.sysroot.LockdownFile() +
                               (context.lockdown.word.empty() ? "" : " says [" + context.lockdown.word + "]") + ": " +
                               context.lockdown.why);
      break;
    case Lockdown::Absent:
    case Lockdown::None: break;
  }
  if (!context.ioMemory.why.empty()) report.unknown.push_back(context.ioMemory.why);
  if (!context.groupFile.read) {
    report.unknown.push_back("the groups' members: " + context.groupFile.why);
  } else if (context.groupFile.malformedLines > 0) {
    report.unknown.push_back(std::to_string(context.groupFile.malformedLines) + " line" +
                             (context.groupFile.malformedLines == 1 ? "" : "s") + " of " + context.sysroot.GroupFile() +
                             " not of the form name:password:gid:members, passed over");
  }
  if (context.user.empty()) {
    report.unknown.push_back("the name of uid " + std::to_string(context.identity.uid) + ": " +
                             context.sysroot.PasswdFile() + " has none, so group memberships could not be matched");
  }
  if (context.groupFile.read && GroupByName(context.groupFile, context.cardGroup) == nullptr) {
    report.notes.push_back("there is no group " + context.cardGroup +
                           ", which the package creates and grants the cards to: is muxaphon installed?");
  }
}

}  // namespace

std::string OctalMode(unsigned mode) {
  // The mask drops the file type bits, so st_mode 0100644 prints as "0644". It also leaves at most
  // four octal digits, which fit the buffer with the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

const char* DriverStateName(DriverBinding::State state) {
  switch (state) {
    case DriverBinding::State::None: return "none";
    case DriverBinding::State::Bound: return "bound";
    case DriverBinding::State::Dangling: return "dangling";
    case DriverBinding::State::Unknown: break;
  }
  return "unknown";
}

Report RunCheck(const std::string& root, const std::string& cardGroup, const std::optional<StoredModel>& stored) {
  const driver::Sysroot sysroot(root);
  Context context;
  context.sysroot = sysroot;
  context.stored = stored;
  context.identity = CurrentIdentity();
  context.user = UserOf(sysroot, context.identity.uid);
  context.groupFile = ReadGroupFile(sysroot);
  context.cardGroup = cardGroup;
  context.lockdown = ReadLockdown(sysroot);
  context.ioMemory = ReadIoMemoryState(sysroot);

  Report report;
  report.root = sysroot.root();
  report.uid = context.identity.uid;
  report.user = context.user;
  for (gid_t gid : context.identity.groups) report.groups.push_back(context.GroupName(gid));
  report.cardGroup = cardGroup;
  report.lockdown = context.lockdown;
  report.ioMemory = context.ioMemory;
  CheckSystem(context, report);

  driver::Refusal why;
  std::optional<vcard::Bt8x8Devices> found = vcard::FindBt8x8Devices(sysroot, why);
  if (!found) {
    report.problems.push_back(why.Text());
    return report;
  }
  for (const std::string& skipped : found->skipped) report.unknown.push_back("passed over " + skipped);
  std::vector<std::uint32_t> chipsSeen;
  for (const vcard::Bt8x8Device& device : found->cards) {
    CardReport card = CheckCard(context, device);
    // The program opens card index 0 of each chip: the first of its kind in the listing.
    const std::uint32_t id = device.chip->wDeviceId;
    card.probed = std::find(chipsSeen.begin(), chipsSeen.end(), id) == chipsSeen.end();
    if (card.probed) {
      chipsSeen.push_back(id);
    } else {
      card.notes.push_back("muxaphon opens only the first " + card.chip + " it finds, so never this one");
    }
    report.usable = report.usable || (card.usable && card.probed);
    report.cards.push_back(std::move(card));
  }
  if (found->cards.empty()) report.problems.push_back("no Bt848-family card under " + sysroot.PciDevicesDir());
  return report;
}

}  // namespace mx::check
