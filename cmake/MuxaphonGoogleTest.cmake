# SPDX-License-Identifier: MIT
# GoogleTest is built from Debian's source package (googletest, /usr/src/googletest) so that it
# gets the same flags as our code: the sanitizer builds and the 32-bit build need that.
set(MUXAPHON_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${MUXAPHON_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
# GCC 12 at -O3 takes a string literal put before a std::string for an overlapping copy
# (GCC bug 105329) in GoogleTest's own gtest.cc, which is not ours to change.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(gtest PRIVATE -Wno-restrict)
endif()
include(GoogleTest)

# Windows test programs run under Wine in the build tree's prefix (cmake/wine-run.sh). One
# wineserver serves the whole run: a setup test makes the prefix and starts it, a cleanup test
# stops it by the pid it recorded; every Windows test needs the two.
# The server's desktop takes its display when the server starts, so an X server of the run's own
# (Xvfb, cmake/xvfb-display.sh) comes first and ends last; tests that open no window do not
# mind it.
if(WIN32)
  set(MUXAPHON_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(wine_prefix_tool "${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh")
  set(wineserver_pid "${CMAKE_BINARY_DIR}/wineserver.pid")
  set(xvfb_tool "${CMAKE_CURRENT_LIST_DIR}/xvfb-display.sh")
  set(xvfb_state "${CMAKE_BINARY_DIR}/xvfb")
  set(MUXAPHON_WINE_ENVIRONMENT
    "MUXAPHON_WINEPREFIX=${MUXAPHON_WINEPREFIX};MUXAPHON_DISPLAY_FILE=${xvfb_state}.display")
  add_test(NAME xvfb_start COMMAND "${xvfb_tool}" start "${xvfb_state}")
  add_test(NAME xvfb_stop COMMAND "${xvfb_tool}" stop "${xvfb_state}")
  set_tests_properties(xvfb_start PROPERTIES FIXTURES_SETUP xvfb LABELS wine)
  set_tests_properties(xvfb_stop PROPERTIES FIXTURES_CLEANUP xvfb LABELS wine)
  add_test(NAME wine_server_start COMMAND "${wine_prefix_tool}" start "${MUXAPHON_WINEPREFIX}" "${wineserver_pid}")
  add_test(NAME wine_server_stop COMMAND "${wine_prefix_tool}" stop "${MUXAPHON_WINEPREFIX}" "${wineserver_pid}")
  set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine FIXTURES_REQUIRED xvfb LABELS wine
    ENVIRONMENT "${MUXAPHON_WINE_ENVIRONMENT}")
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine FIXTURES_REQUIRED xvfb LABELS wine
    ENVIRONMENT "${MUXAPHON_WINE_ENVIRONMENT}")
endif()

# muxaphon_test_start(TARGET [PROGRAM] [RESOURCES] [PCI_DRIVER]): the test program starts with its
# own main (tests/support/test_main.cpp), which puts in place what the program's start-up does:
# PROGRAM all of it, through the program's own InstallProgramServices; RESOURCES the program's
# resources alone; PCI_DRIVER the driver service alone, as the core's tests take it. Without
# any it keeps GoogleTest's main.
function(muxaphon_test_start target)
  cmake_parse_arguments(S "PROGRAM;RESOURCES;PCI_DRIVER" "" "" ${ARGN})
  if(S_PROGRAM)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_compile_definitions(${target} PRIVATE MX_TEST_START_PROGRAM=1)
    target_link_libraries(${target} PRIVATE GTest::gtest mx_program_start)
    return()
  endif()
  if(NOT S_RESOURCES AND NOT S_PCI_DRIVER)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(${target} PRIVATE GTest::gtest)
  if(S_RESOURCES)
    target_compile_definitions(${target} PRIVATE MX_TEST_START_RESOURCES=1)
    target_link_libraries(${target} PRIVATE mx_user_resources mx_resources)
  endif()
  if(S_PCI_DRIVER)
    target_compile_definitions(${target} PRIVATE MX_TEST_START_PCI_DRIVER=1)
    target_link_libraries(${target} PRIVATE mx_driver)
  endif()
endfunction()

# muxaphon_add_gtest(NAME SOURCES... LIBS ... [LABELS ...] [START PROGRAM|RESOURCES|PCI_DRIVER ...])
# On Windows each program is one test (every start of a program under Wine costs a second or
# more, so one start per case would make the run slow), its cases listed in the output. START:
# what the program's start-up puts in place before the tests run (muxaphon_test_start).
function(muxaphon_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;START" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  muxaphon_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock)
  muxaphon_test_start(${name} ${T_START})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS};wine" FIXTURES_REQUIRED "wine;xvfb"
      ENVIRONMENT "${MUXAPHON_WINE_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
