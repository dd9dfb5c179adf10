#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two package lists of project.sh: `run` installs the first (building and running), `test`
# both. The run list holds nothing of the test suite's toolchain (Wine, the MinGW compilers,
# QEMU, clang, lintian, Xvfb and the like), no package is in both lists, and apt knows every
# name in them (where this machine has package lists).
#   test-package-lists.sh RUN_LIST TEST_LIST
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

run_list=$1 test_list=$2
names() { grep -v -e '^#' -e '^[[:space:]]*$' "$1"; }
[[ -n $(names "$run_list") && -n $(names "$test_list") ]] || fail "an empty package list: $run_list $test_list"

# binutils-mingw-w64-i686 is no compiler: its windres builds the Linux program's resources.
tools=$(names "$run_list" | grep -E '^(wine|qemu-|busybox|(g\+\+|gcc)-mingw|mingw-w64|clang|libclang|lintian|devscripts|xvfb|xdotool|imagemagick|g\+\+-multilib)' || true)
[[ -z $tools ]] || fail "$run_list, which ./project.sh run installs, names packages only the tests need: $tools"
both=$(comm -12 <(names "$run_list" | sort) <(names "$test_list" | sort))
[[ -z $both ]] || fail "packages in both lists: $both"
note "the run list holds $(names "$run_list" | wc -l) packages and none of the tests' toolchain"

# apt-cache policy heads what it knows of each package with "NAME:", and says nothing of others.
if command -v apt-cache >/dev/null && [[ -n $(apt-cache policy cmake 2>/dev/null) ]]; then
  mapfile -t all < <(names "$run_list"; names "$test_list")
  unknown=$(comm -23 <(printf '%s\n' "${all[@]}" | sort -u) \
    <(apt-cache policy "${all[@]}" 2>/dev/null | sed -n 's/^\([^ ].*\):$/\1/p' | sort -u))
  [[ -z $unknown ]] || fail "apt knows no package named: $unknown"
  note "apt knows every package of both lists"
fi
