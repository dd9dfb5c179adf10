// SPDX-License-Identifier: MIT
#include "information_options.h"

#include <cstdio>
#include <string_view>

#include "mx/posix/standard_output.h"

namespace mx::app {

namespace {

// Answers a request for usage or version text before the program's services are installed. A
// recognised option prints to stdout and yields an exit status, which main returns at once; an
// empty result sends main on to the framework's start-up. The status 0 still ends the run, because
// main tests whether the optional holds a value, not the value itself.
constexpr const char* kUsage =
    "Usage: muxaphon 0 | 1 | [anything else]\n"
    "       muxaphon --help | -h | --version\n"
    "Switches the video input and the sound of a Bt848-family TV card.\n"
    "  0        mute the card, with the card model and source stored in the settings\n"
    "           file; no window, nothing printed\n"
    "  1        switch the stored source on, and with it the sound; no window,\n"
    "           nothing printed\n"
    "  other    anything else, or nothing: open the dialog, which shows the chip\n"
    "           found, lets you pick the card model and source and stores them\n"
    "           (it needs a display)\n"
    "Only the first character of the command line counts: \"muxaphon 10\" switches on.\n"
    "\n"
    "Settings file: $XDG_CONFIG_HOME/muxaphon/mx.ini, or ~/.config/muxaphon/mx.ini\n"
    "when XDG_CONFIG_HOME is unset ([Karte] Typ=0..15, [Quelle] Input=0..3).\n"
    "Environment:\n"
    "  MUXAPHON_SYSROOT=DIR  look for the cards in DIR/sys/bus/pci/devices and\n"
    "                        DIR/dev/uio* instead of the machine's (a virtual card\n"
    "                        made by muxaphon-vcard)\n"
    "  MUXAPHON_DEBUG=1      one line on stderr for each failed step of finding and\n"
    "                        opening a card, saying why\n"
    "Exit status:\n"
    "  0  the run did its job\n"
    "  1  a batch mode switched nothing: no usable card, a stored card model outside\n"
    "     0..15, or a settings file that exists but cannot be read\n"
    "  2  the dialog cannot be shown (no display, no thread, no font); one line on\n"
    "     stderr says why\n"
    "muxaphon-check says whether the card can be used, and if not, why.\n";

// A text that did not reach its reader fails as muxaphon-check's report does.
constexpr int kNotWritten = 2;

}  // namespace

std::optional<int> AnswerInformationOption(int argc, const char* const* argv) {
  // argc counts the program name, so "muxaphon --help 1" has 3 and is passed on. With argc 1,
  // argv[1] would be null, which a string_view must not be built from.
  if (argc != 2) return std::nullopt;
  // As a string_view, == compares characters rather than addresses, and the whole text: "--help2"
  // matches nothing.
  const std::string_view option = argv[1];
  if (option == "--help" || option == "-h") {
    std::fputs(kUsage, stdout);
  } else if (option == "--version") {
    std::printf("muxaphon %s\n", MUXAPHON_VERSION);
  } else {
    return std::nullopt;
  }
  // The print calls' results are not checked above, since buffered output may fail only when
  // flushed; the status is settled here.
  return mx::posix::FinishStandardOutput("muxaphon", 0, kNotWritten);
}

}  // namespace mx::app
