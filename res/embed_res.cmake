# SPDX-License-Identifier: MIT
# Writes the bytes of a file into a C++ source as mx_program_res / mx_program_res_size.
# cmake -DINPUT=<file.res> -DOUTPUT=<file.cpp> -P embed_res.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes to a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} by embed_res.cmake; do not edit.
#include \"program_res.h\"

alignas(4) const unsigned char mx_program_res[] = {
${bytes}};
const std::size_t mx_program_res_size = ${size};
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
