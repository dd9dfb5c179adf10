#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Muxaphon's one entry point on a Debian 12 machine.
#   ./project.sh run    install what building and running need, build, and switch a virtual
#                       Bt878 card to the stored source
#   ./project.sh test   install that and the test suite's own packages, build every
#                       configuration, and run the whole test suite; every configuration runs
#                       even when one fails, and a summary line each ends it
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"

say() { printf 'project.sh: %s\n' "$*"; }
die() { printf 'project.sh: %s\n' "$*" >&2; exit 1; }

# What building and running need; the tests' own packages (Wine, MinGW, QEMU, clang, lintian, ...)
# only for `test`.
run_packages=scripts/debian-packages.txt
test_packages=scripts/debian-test-packages.txt
install_packages() { scripts/install-packages.sh "$@"; }

build() {  # build PRESET
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$(nproc)"
}

# The names of the tests that failed in the last ctest run of a build tree.
failed_tests() {  # failed_tests BUILD_DIR
  local log=$1/Testing/Temporary/LastTestsFailed.log
  if [[ -s $log ]]; then
    cut -d: -f2- "$log" | paste -sd' ' -
  else
    printf '(ctest failed before naming a test)\n'
  fi
}

# Builds as a packager makes them: their own build type, flags and compiler, without
# MUXAPHON_WERROR, so a warning shows but never stops the build. Build only, no tests run.
plain_build() {  # plain_build NAME
  local dir=build/plain-$1
  local -a args=(-S . -B "$dir" -G Ninja)
  case $1 in
    release) args+=(-DCMAKE_BUILD_TYPE=Release) ;;
    debian)
      # What dpkg-buildflags hands a package build, hardening included; debhelper configures
      # CMake with build type None and these flags.
      local cppflags cflags cxxflags ldflags
      export DEB_BUILD_MAINT_OPTIONS=hardening=+all
      cppflags=$(dpkg-buildflags --get CPPFLAGS)
      cflags=$(dpkg-buildflags --get CFLAGS)
      cxxflags=$(dpkg-buildflags --get CXXFLAGS)
      ldflags=$(dpkg-buildflags --get LDFLAGS)
      unset DEB_BUILD_MAINT_OPTIONS
      args+=(-DCMAKE_BUILD_TYPE=None
        "-DCMAKE_C_FLAGS=$cppflags $cflags" "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags"
        "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
        "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags") ;;
    clang) args+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
    *) die "no plain build named $1" ;;
  esac
  cmake "${args[@]}" >/dev/null && cmake --build "$dir" -j "$(nproc)"
}

# Every configuration runs, even after one has failed; one line each at the end says how it went.
run_tests() {
  local preset name status=0
  local -a summary=()
  # win32: the Windows program and its tests under Wine (a prefix in build/win32, made once).
  # fuzz last: its targets replay their seeds, then fuzz for a bounded time (fuzz/CMakeLists.txt).
  for preset in default asan tsan m32 win32 fuzz; do
    say "== $preset: build"
    if ! build "$preset"; then
      summary+=("$preset: failed to build")
      status=1
      continue
    fi
    say "== $preset: test"
    rm -f "build/$preset/Testing/Temporary/LastTestsFailed.log"
    if ctest --preset "$preset" -j "$(nproc)"; then
      summary+=("$preset: passed")
    else
      summary+=("$preset: failed: $(failed_tests "build/$preset")")
      status=1
    fi
  done
  for name in release debian clang; do
    say "== plain $name build"
    if plain_build "$name"; then
      summary+=("plain $name build: passed")
    else
      summary+=("plain $name build: failed to build")
      status=1
    fi
  done
  say "== summary"
  printf '%s\n' "${summary[@]}"
  return "$status"
}

run_main_job() {
  build default
  local bin=build/default/bin
  if [[ ! -x $bin/muxaphon || ! -x $bin/muxaphon-vcard ]]; then
    say "the batch mode is not built yet: no main job to run"
    return 0
  fi
  # Everything lives in the build tree: the virtual card and the settings, nothing of the user's.
  local demo=build/default/demo
  if [[ ! -d $demo/sysroot ]]; then
    say "creating a virtual Bt878 card in $demo/sysroot"
    "$bin/muxaphon-vcard" create "$demo/sysroot" 878
  fi
  mkdir -p "$demo/config"
  say "muxaphon 1 on the virtual card in $demo/sysroot (settings in $demo/config/muxaphon/mx.ini)"
  local rc=0
  MUXAPHON_SYSROOT="$demo/sysroot" XDG_CONFIG_HOME="$demo/config" "$bin/muxaphon" 1 || rc=$?
  case $rc in
    0) ;;
    1) die "muxaphon 1 found no usable card in $demo/sysroot (in use by another program?); remove the directory to start afresh" ;;
    *) die "muxaphon 1 ended with status $rc" ;;
  esac
  "$bin/muxaphon-vcard" show "$demo/sysroot"
}

case "${1:-}" in
  run) install_packages "$run_packages"; run_main_job ;;
  test) install_packages "$run_packages" "$test_packages"; run_tests ;;
  *) die "usage: ./project.sh run | ./project.sh test" ;;
esac
