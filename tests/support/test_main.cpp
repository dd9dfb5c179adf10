// SPDX-License-Identifier: MIT
// A test program's start, as the program's own start (app/main.cpp): what muxaphon_add_gtest's
// START names is in place before the first test runs.
#include <gtest/gtest.h>

#if MX_TEST_START_PROGRAM
#include "program_start.h"
#endif
#if MX_TEST_START_RESOURCES
#include "mx/resources.h"
#include "program_res.h"
#endif
#if MX_TEST_START_PCI_DRIVER
#include "driver/pci_driver.h"
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#if MX_TEST_START_PROGRAM
  mx::app::InstallProgramServices();
#endif
#if MX_TEST_START_RESOURCES
  mx::user::SetProgramResources({mx_program_res, mx_program_res_size});
#endif
#if MX_TEST_START_PCI_DRIVER
  mx::driver::RegisterPciDriver();
#endif
  return RUN_ALL_TESTS();
}
