// SPDX-License-Identifier: MIT
// The process entry of a program built on the framework.
#include "driver/pci_driver.h"
#include "mx/resources.h"
#include "mx/startup.h"
#include "program_res.h"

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
  // What Windows has ready when a program's entry runs: the module's resources (read on the first
  // lookup, so the batch modes never parse them) and the driver behind "\\.\WINDRVR.vxd".
  mx::user::SetProgramResources({mx_program_res, mx_program_res_size});
  mx::driver::RegisterPciDriver();
  return mx::framework::StartProgram(argc, argv);
}
