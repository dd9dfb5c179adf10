# SPDX-License-Identifier: MIT
# The sixteen card models as card/card_models.txt lists them, for the two places that name them:
# the card profile table's names and the card list of the main dialog's init data. The list is
# the one source of the names; both files are written from it, so they cannot disagree.
#
# muxaphon_write_card_model_header(LIST OUTPUT) writes a C header with
#   CARD_MODEL_COUNT   the number of models
#   CARD_MODEL_NAMES   their names as string literals, comma-separated, in list order
# muxaphon_write_card_list_rc(LIST OUTPUT) writes the card list's records for the resource
# script's RT_DLGINIT block, one "IDC_CARD, CB_ADDSTRING, <length with zero>L, "<name>\0","
# a line.
# Both rerun the configure step when the list changes and touch OUTPUT only when its text does.

# Sets OUT to the names of LIST_FILE, in order. A name is quoted on a line of its own; lines that
# are blank or begin with # are skipped. A name is printable ASCII without " and \, which a
# string of C or of the resource script would not carry as it is.
function(muxaphon_read_card_models list_file out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  file(READ "${list_file}" text)
  # A semicolon would split a CMake list element; there is no name that needs one.
  string(FIND "${text}" ";" semicolon)
  if(NOT semicolon EQUAL -1)
    message(FATAL_ERROR "${list_file}: holds a semicolon; card model names cannot carry one")
  endif()
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^\"([^\"]+)\"$")
      message(FATAL_ERROR "${list_file}:${number}: expected one quoted card model name, "
                          "as \"Hauppauge BT848\", found: ${line}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(FIND "${name}" "\\" backslash)
    if(name MATCHES "[^ -~]" OR NOT backslash EQUAL -1)
      message(FATAL_ERROR "${list_file}:${number}: a card model name is printable ASCII "
                          "without \\: ${line}")
    endif()
    list(APPEND names "${name}")
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${list_file}: names no card model")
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

function(muxaphon_write_card_model_header list_file output)
  muxaphon_read_card_models("${list_file}" names)
  file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${list_file}")
  list(LENGTH names count)
  list(TRANSFORM names PREPEND "    \"")
  list(TRANSFORM names APPEND "\"")
  list(JOIN names ", \\\n" lines)
  muxaphon_write_if_changed("${output}"
"// Generated from ${source} by cmake/MuxaphonCardModels.cmake; do not edit.
#pragma once

#define CARD_MODEL_COUNT ${count}
#define CARD_MODEL_NAMES \\
${lines}
")
endfunction()

function(muxaphon_write_card_list_rc list_file output)
  muxaphon_read_card_models("${list_file}" names)
  file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${list_file}")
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
