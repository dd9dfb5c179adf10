# SPDX-License-Identifier: MIT
# Project-wide target settings: warnings on everywhere, fatal only where we choose (the presets,
# and so CI), and the hardening a distribution expects of an installed program.
#
# A packager builds with their own compiler and flags (dpkg-buildflags, -O3, clang, a newer GCC);
# a warning that only such a build shows must not stop it, so -Werror is opt-in.
option(MUXAPHON_WERROR "Treat compiler warnings as errors (the presets and CI turn this on)" OFF)
option(MUXAPHON_HARDENING
       "Build with stack protector, fortified libc calls, PIE, full RELRO and immediate binding" ON)

# Executables get -pie (not only -fPIE objects) from POSITION_INDEPENDENT_CODE.
if(NOT WIN32)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
endif()

set(MUXAPHON_WARNINGS_CXX
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wnull-dereference -Wdouble-promotion -Wformat=2)
set(MUXAPHON_WARNINGS_C -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wformat=2)

# Probing stack growth in pages (stack clash) and marking indirect branch targets (x86 CET)
# where the compiler can; Debian's hardening flags ask for both on amd64 and i386.
include(CheckCXXCompilerFlag)
set(MUXAPHON_HARDENING_FLAGS -fstack-protector-strong)
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "MUXAPHON_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    list(APPEND MUXAPHON_HARDENING_FLAGS ${flag})
  endif()
endforeach()

# The sanitizers bring their own checks and run-times; fortified calls would only hide their
# reports, so the sanitizer builds go without the hardening flags.
set(muxaphon_sanitized FALSE)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize" OR CMAKE_C_FLAGS MATCHES "-fsanitize")
  set(muxaphon_sanitized TRUE)
endif()

function(muxaphon_hardening target)
  if(NOT MUXAPHON_HARDENING OR muxaphon_sanitized OR WIN32)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE ${MUXAPHON_HARDENING_FLAGS})
  # Fortified calls need the optimiser (glibc warns without it), and flags that already choose a
  # level (Debian's CPPFLAGS say -D_FORTIFY_SOURCE=2) are left as they are.
  if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(${target} PRIVATE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
  endif()
endfunction()

# The kernel services the shared libraries link: our stand-in (platform/kernel) on Linux; on
# Windows kernel32 serves, behind the program's device namespace (platform/win32).
if(WIN32)
  set(MUXAPHON_KERNEL_LIBRARY mx_win32)
else()
  set(MUXAPHON_KERNEL_LIBRARY mx_kernel)
endif()

# Windows: every source sees the device channel's calls through the program's device namespace
# (platform/win32/include/mx/device_route.h), and <windows.h> defines no min and max macros.
set(MUXAPHON_DEVICE_ROUTE "${CMAKE_CURRENT_LIST_DIR}/../platform/win32/include/mx/device_route.h")
function(muxaphon_windows_defaults target)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE NOMINMAX)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${MUXAPHON_DEVICE_ROUTE}>")
    if(NOT target STREQUAL "mx_win32")
      target_link_libraries(${target} PRIVATE mx_win32)
    endif()
  endif()
endfunction()

function(muxaphon_target_defaults target)
  target_compile_options(${target} PRIVATE ${MUXAPHON_WARNINGS_CXX})
  muxaphon_windows_defaults(${target})
  if(MUXAPHON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  muxaphon_hardening(${target})
endfunction()

# Same warnings for C sources (the benchmark's floor program, for one).
function(muxaphon_c_target_defaults target)
  target_compile_options(${target} PRIVATE ${MUXAPHON_WARNINGS_C})
  if(MUXAPHON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  muxaphon_hardening(${target})
endfunction()
