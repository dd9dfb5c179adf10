// SPDX-License-Identifier: MIT
// muxaphon-check: says whether muxaphon could use a Bt848-family card as this user, and where
// not, why and what to do. Reads the machine, or the tree MUXAPHON_SYSROOT names.
#include <cstdio>
#include <string>
#include <vector>

#include "check_output.h"
#include "card/bttv_cards.h"
#include "card/card_profile.h"
#include "check_report.h"
#include "driver/sysroot.h"
#include "mx/posix/standard_descriptors.h"
#include "mx/posix/standard_output.h"
#include "settings/ini_settings.h"

#ifndef MUXAPHON_CARD_GROUP
// Used only when the build sets no group of its own; Check hands it to RunCheck as the group the
// cards are granted to.
#define MUXAPHON_CARD_GROUP "muxaphon"
#endif

namespace {

// Goes to stdout for --help and to stderr after an unknown argument. The number of card models is
// spelled out in it, so it has to follow a change of the table.
constexpr const char* kUsage =
    "Usage: muxaphon-check [--json]\n"
    "  Lists every Bt848-family card with its chip, address and subsystem ids, the\n"
    "  kernel driver bound to it, whether this user can open its config file and map\n"
    "  its registers (and why not), whether another program holds it, its UIO\n"
    "  binding, the kernel's lockdown and strict I/O memory, and which card models'\n"
    "  patterns its registers show.\n"
    "  On a card that a kernel driver (bttv) owns: the route through its video\n"
    "  node, the driver's card and inputs, the source each input serves, and the\n"
    "  options bttv card=N that makes bttv's board the stored card model's.\n"
    "  --json     the same as one JSON object\n"
    "  --models   the sixteen card models (Typ in mx.ini) with the board each is in\n"
    "             the kernel's bttv card list (options bttv card=N)\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "Exit status: 0 when muxaphon could use a card as this user, 1 when not, 2 on a\n"
    "usage error or when the report cannot be written. With MUXAPHON_SYSROOT=DIR\n"
    "every file is read inside DIR, none through a link that leads out of it.\n";

// Kept apart from 1, which says that the check ran and found no usable card.
constexpr int kCheckFailed = 2;

// The card model and the source the program would apply, as it reads them from the settings file.
mx::check::StoredModel ReadStoredModel() {
  CIniSettings settings;
  mx::check::StoredModel stored;
  stored.index = settings.ReadCard();
  stored.source = settings.ReadInput();
  // Both bounds guard the table lookups. Outside them the index is still reported, with an empty
  // name and a null board.
  if (stored.index >= 0 && stored.index < CARD_PROFILE_COUNT) {
    stored.name = g_CardProfiles[stored.index].name;
    stored.board = BttvCardOfNumber(g_CardProfiles[stored.index].nBttvCard);
  }
  return stored;
}

// Arguments are taken in order and the first one that ends the run decides: "--help --bad" prints
// the help and returns 0, "--bad --help" returns 2. --json and --models only set flags, so their
// order does not matter.
int Check(int argc, char** argv) {
  bool json = false;
  bool models = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("muxaphon-check %s\n", MUXAPHON_VERSION);
      return 0;
    }
    if (arg == "--json") {
      json = true;
      continue;
    }
    if (arg == "--models") {
      models = true;
      continue;
    }
    std::fprintf(stderr, "muxaphon-check: unknown argument %s\n%s", arg.c_str(), kUsage);
    return kCheckFailed;
  }
  // Answered before RunCheck and ReadStoredModel are called, so the list does not depend on a card
  // being there.
  if (models) {
    std::fputs((json ? mx::check::ModelsJson() : mx::check::ModelsText()).c_str(), stdout);
    return 0;
  }
  const mx::check::Report report =
      mx::check::RunCheck(mx::driver::Sysroot::FromEnvironment().root(), MUXAPHON_CARD_GROUP, ReadStoredModel());
  const std::string out = json ? mx::check::ReportJson(report, MUXAPHON_VERSION) : mx::check::ReportText(report);
  std::fputs(out.c_str(), stdout);
  return report.usable ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything is opened: a new file takes the lowest free descriptor, so with stdout
  // closed it could become descriptor 1 and receive the report.
  if (!mx::posix::OpenNullOntoClosedStandardDescriptors()) return kCheckFailed;
  mx::posix::FailWritesPastTheFileSizeLimit();
  // Check runs while the arguments are evaluated, so its output has been handed to stdio before
  // FinishStandardOutput starts.
  return mx::posix::FinishStandardOutput("muxaphon-check", Check(argc, argv), kCheckFailed);
}
