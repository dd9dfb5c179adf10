# SPDX-License-Identifier: MIT
# The chip lists of the udev rule and the package's scripts are read from card/chips.h: the real
# header gives the four chips, a header without rows (or without the vendor) stops the
# configure step with a message that names the header, and a changed table changes the lists.
#   cmake -DMODULE_DIR=... -DHEADER=... -DWORK=... -P chip-lists.cmake

if(DEFINED READ_ONLY)
  list(APPEND CMAKE_MODULE_PATH "${MODULE_DIR}")
  include(MuxaphonChips)
  muxaphon_read_chips("${READ_ONLY}")
  message("${MUXAPHON_PCI_VENDOR}|${MUXAPHON_PCI_DEVICES}|${MUXAPHON_CHIP_NAMES}")
  return()
endif()

# read_chips(HEADER RESULT OUTPUT): reads HEADER in a cmake process of its own.
function(read_chips header result_var output_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMODULE_DIR=${MODULE_DIR} -DREAD_ONLY=${header} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(STRIP "${out}" out)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

function(expect_lists header want)
  read_chips("${header}" result out)
  if(NOT result EQUAL 0 OR NOT out STREQUAL want)
    message(FATAL_ERROR "${header}: expected '${want}', got (status ${result}) '${out}'")
  endif()
  message(STATUS "${header}: ${out}")
endfunction()

function(expect_refused header words)
  read_chips("${header}" result out)
  if(result EQUAL 0)
    message(FATAL_ERROR "${header}: accepted, gave '${out}'")
  endif()
  foreach(word IN LISTS words)
    string(FIND "${out}" "${word}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${header}: refused, but the message does not say '${word}': ${out}")
    endif()
  endforeach()
  message(STATUS "${header}: refused as expected")
endfunction()

expect_lists("${HEADER}" "0x109e|0x0350|0x0351|0x036e|0x036f|Bt848, Bt849, Bt878 and Bt879")

file(READ "${HEADER}" text)
file(MAKE_DIRECTORY "${WORK}")

string(REGEX REPLACE "\n[ \t]*\\{0x[0-9A-Fa-f]+, CHIP_BT[0-9]+, [0-9]+\\}," "" no_rows "${text}")
file(WRITE "${WORK}/no-rows.h" "${no_rows}")
expect_refused("${WORK}/no-rows.h" "no-rows.h;g_Bt8x8Chips")

string(REGEX REPLACE "\n#define BT8X8_VENDOR_ID[^\n]*" "" no_vendor "${text}")
file(WRITE "${WORK}/no-vendor.h" "${no_vendor}")
expect_refused("${WORK}/no-vendor.h" "no-vendor.h;BT8X8_VENDOR_ID")

# One chip fewer, one more: the lists follow the table.
string(REPLACE "    {0x0351, CHIP_BT849, 849},\n" "" three "${text}")
string(REPLACE "    {0x036F, CHIP_BT879, 879},\n" "    {0x036F, CHIP_BT879, 879},\n    {0x0ABC, CHIP_BT879, 999},\n" three "${three}")
file(WRITE "${WORK}/changed.h" "${three}")
expect_lists("${WORK}/changed.h" "0x109e|0x0350|0x036e|0x036f|0x0abc|Bt848, Bt878, Bt879 and Bt999")
