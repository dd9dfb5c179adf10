// SPDX-License-Identifier: MIT
// The program's process entry on Linux: its services, then the framework's command-line start.
#include "information_options.h"
#include "mx/posix/standard_descriptors.h"
#include "mx/startup.h"
#include "program_start.h"

#if defined(__GLIBC__)
#include <malloc.h>

namespace {

// Before any static constructor allocates: the heap grows in one step big enough for a whole
// batch run. With the default step the run grows it again while it probes the card and gives
// the memory back as it frees it, two system calls for nothing.
__attribute__((constructor(101))) void SizeTheFirstHeapStep() { mallopt(M_TOP_PAD, 256 * 1024); }

}  // namespace
#endif

int main(int argc, char** argv) {
  // No static constructor of the program opens a descriptor, so this comes first enough. Without
  // /dev/null nothing is switched: a card file could become stderr.
  if (!mx::posix::OpenNullOntoClosedStandardDescriptors()) return 1;
  if (const std::optional<int> answered = mx::app::AnswerInformationOption(argc, argv)) return *answered;
  mx::app::InstallProgramServices();
  return mx::framework::StartProgram(argc, argv);
}
