#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bed guest's step loop, pid 1 once init is done: the host writes WORK/stepN.sh, then
# WORK/stepN.go; the guest runs the script as root with the step helpers at hand and leaves
# its output in WORK/stepN.out and its status in WORK/stepN.rc. A step may power the guest off.
#   guest-steps.sh WORK
set -uo pipefail
work=$1
here=$(dirname "${BASH_SOURCE[0]}")
printf '%s\n' "$(uname -r)" >"$work/ready.tmp" && mv "$work/ready.tmp" "$work/ready"
n=1
while :; do
  while [[ ! -e $work/step$n.go ]]; do sleep 0.05; done
  (cd /tmp && source "$here/guest-lib.sh" && source "$work/step$n.sh") >"$work/step$n.out" 2>&1
  printf '%s\n' "$?" >"$work/step$n.rc.tmp"
  mv "$work/step$n.rc.tmp" "$work/step$n.rc"
  n=$((n + 1))
done
