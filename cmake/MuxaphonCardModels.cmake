# SPDX-License-Identifier: MIT
# The resource script's card list, written from the card profile table (card/src/card_profiles.cpp),
# whose rows hold the models' names: the table is the one source of the names, so the dialog's
# list and the table cannot disagree.
#
# muxaphon_write_card_list_rc(TABLE OUTPUT) writes the card list's records for the resource
# script's RT_DLGINIT block, one "IDC_CARD, CB_ADDSTRING, <length with zero>L, "<name>\0","
# a line. It reruns the configure step when the table changes and touches OUTPUT only when its
# text does.

# Sets OUT to the names of TABLE_FILE, in row order: each row's `.name = "..."` line. A name is
# printable ASCII without " and \, which a string of C or of the resource script would not carry
# as it is.
function(muxaphon_read_card_models table_file out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table_file}")
  file(STRINGS "${table_file}" lines REGEX "^[ ]*\\.name = ")
  set(names "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ ]*\\.name = \"([^\"]+)\",$")
      message(FATAL_ERROR "${table_file}: expected a row's name as .name = \"Hauppauge BT848\", found: ${line}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(FIND "${name}" "\\" backslash)
    if(name MATCHES "[^ -~]" OR NOT backslash EQUAL -1)
      message(FATAL_ERROR "${table_file}: a card model name is printable ASCII without \\: ${line}")
    endif()
    list(APPEND names "${name}")
  endforeach()
  # As many as the table has rows (card/include/card/card_profile.h).
  file(STRINGS "${PROJECT_SOURCE_DIR}/card/include/card/card_profile.h" rows REGEX "^#define CARD_PROFILE_COUNT ")
  string(REGEX REPLACE "^#define CARD_PROFILE_COUNT ([0-9]+).*" "\\1" rows "${rows}")
  list(LENGTH names count)
  if(NOT count EQUAL rows)
    message(FATAL_ERROR "${table_file}: names ${count} card models, not one for each of the ${rows} rows")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Writes TEXT to OUTPUT unless it already holds it, so that nothing rebuilds for a rerun.
function(muxaphon_write_if_changed output text)
  if(EXISTS "${output}")
    file(READ "${output}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${output}" "${text}")
endfunction()

function(muxaphon_write_card_list_rc table_file output)
  muxaphon_read_card_models("${table_file}" names)
  file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${table_file}")
  set(records "")
  foreach(name IN LISTS names)
    string(LENGTH "${name}" length)
    math(EXPR length "${length} + 1")  # with the closing zero
    string(APPEND records "    IDC_CARD, CB_ADDSTRING, ${length}L, \"${name}\\0\",\n")
  endforeach()
  muxaphon_write_if_changed("${output}"
"// Generated from ${source} by cmake/MuxaphonCardModels.cmake; do not edit.
// The card list's records of the main dialog's init data, one model a record, in table order.
${records}")
endfunction()
