# SPDX-License-Identifier: MIT
# The device namespace's core (devices by name, the count of open channels), shared by the Linux
# stand-in (platform/kernel) and the Windows build (platform/win32). Each compiles it into its own
# library (mx_kernel, mx_win32) against its own <windows.h>; the handles and the three calls stay
# with each build.
function(muxaphon_add_device_registry target)
  set(dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  target_sources(${target} PRIVATE "${dir}/src/device_registry.cpp")
  target_include_directories(${target} PUBLIC "${dir}/include" PRIVATE "${dir}/src")
endfunction()
