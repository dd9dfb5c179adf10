// SPDX-License-Identifier: MIT
#include "program_start.h"

#include "card/card_needs.h"
#include "driver/pci_driver.h"

#if !defined(_WIN32)
#include "mx/resources.h"
#include "program_res.h"
#endif

namespace mx::app {

void InstallProgramServices() {
#if !defined(_WIN32)
  // Read on the first lookup, so the batch modes never parse them; on Windows user32 finds them
  // in the executable.
  mx::user::SetProgramResources({mx_program_res, mx_program_res_size});
#endif
  // On Windows only for a tree named by MUXAPHON_SYSROOT; otherwise the system's driver answers.
  mx::driver::RegisterPciDriver(kCardControlNeeds);
}

}  // namespace mx::app
