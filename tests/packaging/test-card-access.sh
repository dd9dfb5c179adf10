#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The permission path on a virtual card: install the build into a throw-away prefix, make a
# virtual Bt878 with two more region files, carry out the udev rule's commands on it (config
# becomes 0664 and every resourceN 0660, all root:GROUP; other files stay as they were), then
# run the installed `muxaphon` as a user that exists only for this test: outside the group it
# may still read the configuration space (as lspci does) but finds no card it can hold (status
# 1) and leaves the registers alone; in the group `muxaphon 1` switches the card and
# `muxaphon 0` mutes it. A missing group is created for the run.
#   test-card-access.sh BUILD_DIR GROUP
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build=$1 group=$2
need_root
hold_machine_lock
need_tools setpriv cmake od dd
[[ -x $build/bin/muxaphon && -x $build/bin/muxaphon-vcard ]] ||
  skip "muxaphon and muxaphon-vcard are not built in $build/bin yet"

work=$(mktemp -d)
trap 'rm -rf "$work"; drop_created_group' EXIT
use_group "$group"
gid=$GROUP_ID
chmod 0755 "$work"
prefix=$work/prefix sysroot=$work/card config=$work/config home=$work/home
mkdir -p "$home"

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install failed: $(tail -5 "$work/install.log")"
rules=$(find "$prefix" -name '70-muxaphon.rules' -type f)
[[ -n $rules ]] || fail "cmake --install put no udev rule under $prefix"
for f in bin/muxaphon bin/muxaphon-vcard; do
  [[ -x $prefix/$f ]] || fail "cmake --install put no $f under $prefix"
done

"$prefix/bin/muxaphon-vcard" create "$sysroot" 878 >/dev/null
chmod -R a+rX "$sysroot"
dev=$(card_device "$sysroot")
# More regions, as a card with an I/O window has, and files of other kinds beside them.
for f in resource1 resource2 resource0_wc rom; do
  head -c 4096 /dev/zero >"$dev/$f"
  chmod 0600 "$dev/$f"
done
apply_rule_commands "$rules" "$sysroot" "$dev"
for f in config:664 resource0:660 resource1:660 resource2:660; do
  [[ $(mode_of "$dev/${f%:*}") == "${f#*:} root:$group" ]] ||
    fail "${f%:*} after the rule's commands: $(mode_of "$dev/${f%:*}"), expected ${f#*:} root:$group"
done
for f in resource0_wc rom; do
  [[ $(mode_of "$dev/$f") == "600 root:root" ]] || fail "the rule's commands changed $f: $(mode_of "$dev/$f")"
done
write_settings "$config"
reg_write_zero "$dev" $REG_INPUT_FORMAT $REG_GPIO_OUT_EN $REG_GPIO_DATA

uid=$(spare_id)
chown "$uid:$uid" "$home"

size=$(run_as "$uid" "" "$home" "$sysroot" "$config" cat "$dev/config" | wc -c) ||
  fail "outside group $group: config is not readable"
[[ $size -eq 256 ]] || fail "outside group $group: read $size bytes of config, expected 256"
! run_as "$uid" "" "$home" "$sysroot" "$config" dd if=/dev/zero of="$dev/resource0" bs=4 count=1 conv=notrunc status=none 2>/dev/null ||
  fail "outside group $group: resource0 is writable"

status=0
run_as "$uid" "" "$home" "$sysroot" "$config" "$prefix/bin/muxaphon" 1 >"$work/out" 2>&1 || status=$?
[[ $status -eq 1 ]] || fail "outside group $group: muxaphon 1 ended with $status, expected 1 (no card): $(cat "$work/out")"
[[ ! -s $work/out ]] || fail "outside group $group: the batch mode printed: $(cat "$work/out")"
expect_untouched "$dev" "outside group $group"
note "outside group $group: config readable, status 1, card untouched"

status=0
run_as "$uid" "$gid" "$home" "$sysroot" "$config" "$prefix/bin/muxaphon" 1 >"$work/out" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "in group $group: muxaphon 1 ended with $status: $(cat "$work/out")"
[[ ! -s $work/out ]] || fail "in group $group: the batch mode printed: $(cat "$work/out")"
expect_switched_on "$dev" "in group $group, muxaphon 1"
note "in group $group: muxaphon 1 switched the card on"

status=0
run_as "$uid" "$gid" "$home" "$sysroot" "$config" "$prefix/bin/muxaphon" 0 >"$work/out" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "in group $group: muxaphon 0 ended with $status: $(cat "$work/out")"
expect_field "$dev" $REG_GPIO_DATA 0xF 0xC "in group $group, muxaphon 0: GPIO mute pattern"
note "in group $group: muxaphon 0 muted the card"

[[ $(cat "$config/muxaphon/mx.ini") == $'[Karte]\nTyp=5\n[Quelle]\nInput=2' ]] ||
  fail "the batch modes changed the settings file"
