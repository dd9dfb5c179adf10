#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A packager's configuration with CTest's switch off (-DBUILD_TESTING=OFF): it needs no
# GoogleTest, registers no test and builds the programs and nothing of the test suite; with the
# switch on (the default) the test programs are there.
#   test-packager-build.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

source_dir=$1
need_tools cmake ninja

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

configure() {  # configure DIR ARGS...: the executables the build would link, one a line
  local dir=$1
  shift
  cmake -S "$source_dir" -B "$dir" -G Ninja "$@" >"$dir.log" 2>&1 || fail "configuring $* failed: $(tail -20 "$dir.log")"
  ninja -C "$dir" -t targets all | sed -n 's|^bin/\([^:]*\): CXX_EXECUTABLE_LINKER.*|\1|p' | sort
}

programs=$(configure "$work/off" -DBUILD_TESTING=OFF -DMUXAPHON_GTEST_SOURCE="$work/no-googletest")
[[ $programs == $'muxaphon\nmuxaphon-check\nmuxaphon-vcard' ]] ||
  fail "with BUILD_TESTING=OFF the build links other programs than the three: $programs"
tests=$(cd "$work/off" && ctest -N | sed -n 's/^Total Tests: //p')
[[ $tests == 0 ]] || fail "with BUILD_TESTING=OFF ctest lists $tests tests"
note "BUILD_TESTING=OFF: no GoogleTest needed, only the three programs, no test"

all=$(configure "$work/on")
grep -qx 'card_tests' <<<"$all" || fail "with BUILD_TESTING on by default the test programs are missing: $all"
note "BUILD_TESTING on by default: $(wc -l <<<"$all") programs"
