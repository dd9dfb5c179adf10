#!/usr/bin/env bash
# Muxaphon's one entry point on a Debian 12 machine.
#   ./project.sh run    set up, build, and switch a virtual Bt878 card to the stored source
#   ./project.sh test   set up, build every configuration, and run the whole test suite
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"

say() { printf 'project.sh: %s\n' "$*"; }
die() { printf 'project.sh: %s\n' "$*" >&2; exit 1; }

install_packages() { scripts/install-packages.sh scripts/debian-packages.txt; }

build() {  # build PRESET
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$(nproc)"
}

run_tests() {
  local preset
  # fuzz last: its targets replay their seeds, then fuzz for a bounded time (fuzz/CMakeLists.txt).
  for preset in default asan tsan m32 fuzz; do
    say "== $preset: build"
    build "$preset"
    say "== $preset: test"
    ctest --preset "$preset" -j "$(nproc)"
  done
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
  run) install_packages; run_main_job ;;
  test) install_packages; run_tests ;;
  *) die "usage: ./project.sh run | ./project.sh test" ;;
esac
