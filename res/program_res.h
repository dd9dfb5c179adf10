// SPDX-License-Identifier: MIT
// The compiled resource script (standard .res form), embedded in the program at build time.
// platform/user reads its resources from these bytes, as Windows reads a module's resources.
#pragma once

#include <cstddef>

extern "C" const unsigned char mx_program_res[];
extern "C" const std::size_t mx_program_res_size;
