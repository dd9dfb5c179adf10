#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Does the udev rule match exactly the four supported chips, and would udev run its commands on
# their config and every region file resourceN? udev itself decides: `udevadm test` runs the rule set (with
# ours in it) against a real PCI device of this machine, whose vendor and device attributes are
# overlaid, in a private mount namespace, by the ids of each case. Nothing outside that
# namespace changes, and `udevadm test` carries out no RUN command.
#   test-udev-rule.sh RULES_FILE GROUP
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

rules=$1 group=$2
[[ -r $rules ]] || fail "no rules file $rules"
need_root
need_tools udevadm unshare mount
rule_name=${rules##*/}

probe=""
for dev in /sys/bus/pci/devices/*; do
  [[ -r $dev/vendor && -r $dev/device ]] && { probe=$(readlink -f "$dev"); break; }
done
[[ -n $probe ]] || skip "no PCI device in /sys to run udevadm test against"
unshare --mount --propagation private true 2>/dev/null || skip "cannot make a private mount namespace here"

# udev resolves the group of the UIO node's GROUP= when it reads the rule: the group must exist,
# as the package's postinst makes it before it has udev read the rules again.
hold_machine_lock
work=$(mktemp -d)
trap 'rm -rf "$work"; drop_created_group' EXIT
use_group "$group"
mkdir "$work/rules"
cp "$rules" "$work/rules/"

# udev_test VENDOR DEVICE ACTION -> udevadm's output in $work/out
udev_test() {
  printf '%s\n' "$1" >"$work/vendor"
  printf '%s\n' "$2" >"$work/device"
  unshare --mount --propagation private bash -c '
    set -e
    mount --bind "$1/vendor" "$2/vendor"
    mount --bind "$1/device" "$2/device"
    mount --bind "$1/rules" /etc/udev/rules.d
    exec udevadm test --action="$3" "$2"' _ "$work" "$probe" "$3" >"$work/out" 2>&1 ||
    fail "udevadm test failed for $1:$2 $3: $(tail -3 "$work/out")"
}

# The group gets config and every region; config stays readable by everyone, the regions are
# the group's alone. The regions are a glob that the shell widens to those the device has.
want_runs=(
  "run: '/bin/chgrp -h $group $probe/config'"
  "run: '/bin/chmod 0664 $probe/config'"
  "run: '/bin/sh -c '/bin/chgrp -h $group $probe/resource[0-5] && /bin/chmod 0660 $probe/resource[0-5]''"
)

# vendor device action expected
cases=(
  "0x109e 0x0350 add    match"     # Bt848
  "0x109e 0x0351 add    match"     # Bt849
  "0x109e 0x036e add    match"     # Bt878
  "0x109e 0x036f add    match"     # Bt879
  "0x109e 0x036e change match"     # udevadm trigger, and the package's postinst
  "0x109e 0x036e bind   match"     # a driver bound later
  "0x109e 0x036e remove none"
  "0x109e 0x0878 add    none"      # the Bt878's audio function
  "0x109e 0x0879 add    none"      # the Bt879's audio function
  "0x109e 0x036d add    none"
  "0x109e 0x0352 add    none"
  "0x8086 0x036e add    none"      # right device id, other vendor
  "0x109f 0x0350 add    none"
)
for c in "${cases[@]}"; do
  read -r vendor device action expected <<<"$c"
  udev_test "$vendor" "$device" "$action"
  grep -q "^Reading rules file: /etc/udev/rules.d/$rule_name\$" "$work/out" ||
    fail "udevadm did not read $rule_name"
  if grep -E "^/etc/udev/rules.d/$rule_name:[0-9]+ " "$work/out"; then
    fail "udev finds fault with $rule_name (lines above)"
  fi
  ours=$(grep -c "^run: '/bin/\(ch[a-z]*\|sh -c\) .*$probe/" "$work/out" || true)
  case $expected in
    match)
      for want in "${want_runs[@]}"; do
        [[ $(grep -cxF "$want" "$work/out" || true) -eq 1 ]] ||
          fail "$vendor:$device $action: expected once: $want, got:
$(grep '^run:' "$work/out")"
      done
      [[ $ours -eq ${#want_runs[@]} ]] ||
        fail "$vendor:$device $action: commands beyond the expected ones:
$(grep '^run:' "$work/out")" ;;
    none)
      [[ $ours -eq 0 ]] || fail "$vendor:$device $action: the rule must not apply, got:
$(grep '^run:' "$work/out")" ;;
  esac
  note "$vendor:$device $action -> $expected"
done
note "all ${#cases[@]} cases as expected"
