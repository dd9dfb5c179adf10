#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The systemd user unit: `muxaphon 1` once (oneshot, wanted by the login's default.target), and a
# journal that says why a run failed and nothing when it succeeded. Its ExecStopPost= command
# line is run as systemd runs it (prefix taken off, "$$" made "$", split into words), with the
# build's programs on PATH and SERVICE_RESULT as systemd sets it: after a success it prints
# nothing; after `muxaphon 1` failed on a tree without a card (which the batch mode itself does
# not say) it names the result and status, and muxaphon-check's report says why. systemd-analyze
# verify finds no fault in the unit.
#   test-user-unit.sh BUILD_DIR UNIT
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build=$(readlink -f "$1") unit=$2
[[ -r $unit ]] || fail "no unit file $unit"
[[ -x $build/bin/muxaphon && -x $build/bin/muxaphon-check ]] ||
  skip "muxaphon and muxaphon-check are not built in $build/bin yet"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One setting of KEY in the unit, its value on stdout.
setting() {
  local lines
  lines=$(grep "^$1=" "$unit" | cut -d= -f2-)
  [[ -n $lines && $(wc -l <<<"$lines") -eq 1 ]] || fail "$unit sets $1 not exactly once: ${lines:-never}"
  printf '%s\n' "$lines"
}
[[ $(setting Type) == oneshot && $(setting ExecStart) == 'muxaphon 1' && $(setting WantedBy) == default.target ]] ||
  fail "$unit does not run muxaphon 1 once at login"
! grep -q 'MUXAPHON_DEBUG' "$unit" ||
  fail "$unit sets MUXAPHON_DEBUG, whose lines for absent chips would fill the journal after every good run"

# The command line as systemd runs it: a leading "-" (failure ignored) and the like are no part of
# it, "$$" is a "$" the command itself sees.
stop_post=$(setting ExecStopPost)
stop_post=${stop_post#[-@:+!]}
stop_post=${stop_post//\$\$/\$}
mapfile -t words < <(command_words "$stop_post")
[[ ${#words[@]} -gt 0 && ${words[0]} == /* ]] || fail "ExecStopPost= runs no absolute path: $stop_post"

cardless=$work/cardless
mkdir -p "$cardless/sys/bus/pci/devices"
run_stop_post() {  # run_stop_post RESULT STATUS: its output on stdout and stderr
  env -i PATH="$build/bin:/usr/bin:/bin" HOME="$work" MUXAPHON_SYSROOT="$cardless" \
    SERVICE_RESULT="$1" EXIT_CODE=exited EXIT_STATUS="$2" "${words[@]}" 2>&1 || true
}

# The premise: the failed run itself says nothing.
status=0
out=$(env -i PATH="$build/bin:/usr/bin:/bin" HOME="$work" XDG_CONFIG_HOME="$work/config" \
  MUXAPHON_SYSROOT="$cardless" muxaphon 1 2>&1) || status=$?
[[ $status -eq 1 && -z $out ]] || fail "muxaphon 1 without a card: status $status, output: $out"

out=$(run_stop_post success 0)
[[ -z $out ]] || fail "after a good run ExecStopPost= writes to the journal: $out"
out=$(run_stop_post exit-code 1)
grep -q '^muxaphon 1 failed (exit-code, status 1)' <<<"$out" ||
  fail "after a failed run ExecStopPost= does not name the result: $out"
grep -qF "problem: no Bt848-family card under $cardless/sys/bus/pci/devices" <<<"$out" ||
  fail "after a failed run ExecStopPost= does not give muxaphon-check's reason: $out"
note "ExecStopPost= is silent after success and gives muxaphon-check's report after a failure"

if command -v systemd-analyze >/dev/null; then
  # muxaphon is looked up on systemd's own search path, where only an installed one is (test-deb
  # verifies the installed unit); here it is the build's. The manual pages are not installed.
  sed "s|^ExecStart=muxaphon |ExecStart=$build/bin/muxaphon |" "$unit" >"$work/muxaphon.service"
  status=0
  systemd-analyze verify --man=no "$work/muxaphon.service" >"$work/verify.log" 2>&1 || status=$?
  [[ $status -eq 0 && ! -s $work/verify.log ]] ||
    fail "systemd-analyze verify finds fault with $unit: $(cat "$work/verify.log")"
  note "systemd-analyze verify: no fault"
fi
