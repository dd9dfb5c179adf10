// SPDX-License-Identifier: MIT
// What the Linux build answers as Linux programs do, before the framework sees the command
// line: exactly "--help", "-h" or "--version". Any other command line goes on as before, to the
// start-up parser, where only its first character counts; the Windows build has none of this.
#pragma once

#include <optional>

namespace mx::app {

// For a command line of exactly one of those options: prints the usage or the version on stdout
// and gives the exit status (0, or 2 when the text could not be written). Otherwise nothing.
std::optional<int> AnswerInformationOption(int argc, const char* const* argv);

}  // namespace mx::app
