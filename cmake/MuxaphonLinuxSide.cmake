# SPDX-License-Identifier: MIT
# The Linux side of the Windows build: this same source tree configured and built natively for
# Linux in linux-side/ of the win32 build tree, for tests that drive muxaphon.exe under Wine from
# Linux (virtual card trees made by muxaphon-vcard, registers read from the Linux side, the Linux
# muxaphon beside the Windows one).
#
#   muxaphon_linux_side(NAME TARGETS target... [CACHE name=value...] [DEPENDS target...])
#
# builds only TARGETS there (Ninja, RelWithDebInfo, warnings fatal, no toolchain file), every
# time the win32 build runs, so that edits to either side are picked up; the CACHE entries go
# to its configuration. MUXAPHON_LINUX_SIDE_DIR names the directory.
include(ExternalProject)

set(MUXAPHON_LINUX_SIDE_DIR "${CMAKE_BINARY_DIR}/linux-side")
# The Linux side runs as one step of the win32 build, beside that build's own jobs.
set(MUXAPHON_LINUX_SIDE_JOBS 4 CACHE STRING "Parallel jobs of the Linux side's build (linux-side/)")

function(muxaphon_linux_side name)
  cmake_parse_arguments(L "" "" "TARGETS;CACHE;DEPENDS" ${ARGN})
  set(cache_args
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DMUXAPHON_WERROR=ON
    -DBUILD_TESTING=ON)
  foreach(entry IN LISTS L_CACHE)
    list(APPEND cache_args "-D${entry}")
  endforeach()
  set(build_command "${CMAKE_COMMAND}" --build <BINARY_DIR> --parallel ${MUXAPHON_LINUX_SIDE_JOBS}
    --target ${L_TARGETS})
  ExternalProject_Add(${name}
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${MUXAPHON_LINUX_SIDE_DIR}"
    PREFIX "${CMAKE_BINARY_DIR}/linux-side-steps"
    CMAKE_GENERATOR Ninja
    # A host build: neither the toolchain file nor the cross compilers of this build reach it.
    CMAKE_ARGS ${cache_args}
    BUILD_COMMAND ${build_command}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS ${L_DEPENDS}
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON)
endfunction()
