# SPDX-License-Identifier: MIT
# The Bt848 family as card/include/card/chips.h lists it, for the files the build generates
# (the udev rule, the package's scripts): the header is the one list of the chips.
#
# muxaphon_read_chips(HEADER) sets, in the caller's scope:
#   MUXAPHON_PCI_VENDOR   "0x109e"                        (sysfs spelling: lower case)
#   MUXAPHON_PCI_DEVICES  "0x0350|0x0351|0x036e|0x036f"   (alternatives for udev and sh case)
#   MUXAPHON_CHIP_NAMES   "Bt848, Bt849, Bt878 and Bt879"
# and reruns the configure step when the header changes.
function(muxaphon_read_chips header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")

  # Rows of g_Bt8x8Chips: {0x0350, CHIP_BT848, 848},
  set(row_regex "^[ \t]*\\{0x([0-9A-Fa-f]+), CHIP_BT[0-9]+, ([0-9]+)\\},")
  file(STRINGS "${header}" rows REGEX "${row_regex}")
  if(NOT rows)
    message(FATAL_ERROR "${header}: found no row of g_Bt8x8Chips in the form "
                        "'{0x0350, CHIP_BT848, 848},' (one row a line); the udev rule and the "
                        "package's scripts are generated from them")
  endif()
  set(devices "")
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "${row_regex}" _ "${row}")
    string(TOLOWER "0x${CMAKE_MATCH_1}" device)
    list(APPEND devices "${device}")
    list(APPEND names "Bt${CMAKE_MATCH_2}")
  endforeach()

  set(vendor_regex "^#define BT8X8_VENDOR_ID 0x([0-9A-Fa-f]+)[uU]?$")
  file(STRINGS "${header}" vendor_line REGEX "${vendor_regex}")
  list(LENGTH vendor_line vendor_count)
  if(NOT vendor_count EQUAL 1)
    message(FATAL_ERROR "${header}: expected one line '#define BT8X8_VENDOR_ID 0x109Eu', "
                        "found ${vendor_count}")
  endif()
  string(REGEX MATCH "${vendor_regex}" _ "${vendor_line}")
  string(TOLOWER "0x${CMAKE_MATCH_1}" vendor)

  list(JOIN devices "|" device_alternatives)
  list(POP_BACK names last_name)
  list(JOIN names ", " chip_names)
  if(chip_names)
    string(APPEND chip_names " and ${last_name}")
  else()
    set(chip_names "${last_name}")
  endif()
  set(MUXAPHON_PCI_VENDOR "${vendor}" PARENT_SCOPE)
  set(MUXAPHON_PCI_DEVICES "${device_alternatives}" PARENT_SCOPE)
  set(MUXAPHON_CHIP_NAMES "${chip_names}" PARENT_SCOPE)
endfunction()
