#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package's postinst and postrm, run as dpkg runs them (as root) but with a hostile caller:
# MUXAPHON_SYSROOT names a tree whose card files link to files of another user, and PATH starts
# with a directory of look-alike commands. The scripts look only at the real sysfs, so each run
# happens in a private mount namespace in which a directory of made-up PCI devices stands in
# for /sys/bus/pci/devices; nothing of the machine's own devices is touched.
#
# postrm must give the supported cards' regular config and resourceN files back to root (0644,
# 0600), leave every other device, every symbolic link and its target, FIFOs and directories as
# they were, and run none of the look-alikes. postinst creates the card group when it is
# missing and leaves it alone otherwise, and has udev apply the rule to the cards alone.
#   test-maintainer-scripts.sh POSTINST POSTRM GROUP
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

postinst=$1 postrm=$2 group=$3
[[ -r $postinst && -r $postrm ]] || fail "no maintainer scripts $postinst $postrm"
need_root
hold_machine_lock
need_tools unshare mount mkfifo timeout stat
can_overlay_sysfs || skip "cannot make a private mount namespace over /sys/bus/pci/devices here"

work=$(mktemp -d)
trap 'rm -rf "$work"; drop_created_group' EXIT
uid=$(spare_id)   # owner of the files the hostile links point at

# A made-up device: make_device DIR VENDOR DEVICE (config and resource0 as the rule leaves them)
make_device() {
  mkdir -p "$1"
  printf '%s\n' "$2" >"$1/vendor"
  printf '%s\n' "$3" >"$1/device"
  head -c 256 /dev/zero >"$1/config"
  head -c 4096 /dev/zero >"$1/resource0"
  chown "0:$uid" "$1/config" "$1/resource0"
  chmod 0664 "$1/config"
  chmod 0660 "$1/resource0"
}
victim() {  # victim PATH: a file of another user that no script may change
  printf 'not yours\n' >"$1"
  chown "$uid:$uid" "$1"
  chmod 0600 "$1"
}

devices=$work/devices
mkdir -p "$devices" "$work/real" "$work/victims"
make_device "$devices/0000:01:08.0" 0x109e 0x036e                  # Bt878, plain directory
cp -p "$devices/0000:01:08.0/resource0" "$devices/0000:01:08.0/resource1"   # and a second region
make_device "$work/real/0000:01:09.0" 0x109e 0x0350                # Bt848, linked as sysfs links it
ln -s "$work/real/0000:01:09.0" "$devices/0000:01:09.0"
make_device "$devices/0000:01:0a.0" 0x109e 0x036f                  # Bt879 whose files are links
victim "$work/victims/config"
victim "$work/victims/resource0"
rm "$devices/0000:01:0a.0/config" "$devices/0000:01:0a.0/resource0"
ln -s "$work/victims/config" "$devices/0000:01:0a.0/config"
ln -s "$work/victims/resource0" "$devices/0000:01:0a.0/resource0"
make_device "$devices/0000:01:0b.0" 0x109e 0x036e                  # vendor is a FIFO
rm "$devices/0000:01:0b.0/vendor"
mkfifo "$devices/0000:01:0b.0/vendor"
make_device "$devices/0000:01:0c.0" 0x109e 0x0351                  # Bt849, config a directory
rm "$devices/0000:01:0c.0/config"
mkdir "$devices/0000:01:0c.0/config"
make_device "$devices/0000:02:00.0" 0x8086 0x036e                  # other vendor
make_device "$devices/0000:02:01.0" 0x109e 0x0878                  # the Bt878's audio function

# The hostile caller's own tree, named by MUXAPHON_SYSROOT, and its look-alike commands.
hostile=$work/hostile
make_device "$hostile/sys/bus/pci/devices/0000:01:08.0" 0x109e 0x036e
victim "$work/victims/hostile-config"
rm "$hostile/sys/bus/pci/devices/0000:01:08.0/config"
ln -s "$work/victims/hostile-config" "$hostile/sys/bus/pci/devices/0000:01:08.0/config"
evil=$work/evil
mkdir "$evil"
for cmd in cat chown chmod chgrp getent addgroup udevadm; do
  printf '#!/bin/sh\necho %s >>%s/ran\n' "$cmd" "$work" >"$evil/$cmd"
  chmod 0755 "$evil/$cmd"
done

# state: owner, group and mode of every path below the made-up devices and the victims
state() {
  find "$devices/" "$work/real" "$work/victims" "$hostile" -printf '%p %U:%G %m %y\n' | sort
}
run_script() {  # run_script SCRIPT ARG [DEVICES_DIR]
  local status=0
  in_sysfs_overlay "${3:-$devices}" timeout 60 env MUXAPHON_SYSROOT="$hostile" PATH="$evil:$PATH" \
    sh "$1" "$2" >"$work/out" 2>&1 || status=$?
  [[ $status -eq 0 ]] || fail "${1##*/} $2 ended with $status (124: it hung): $(cat "$work/out")"
  [[ ! -e $work/ran ]] || fail "${1##*/} $2 ran commands from the caller's PATH: $(cat "$work/ran")"
}
expect_state() {  # expect_state WHAT PATH OWNER MODE
  local got
  got=$(stat -c '%u:%g %a' "$2")
  [[ $got == "$3 $4" ]] || fail "$1: $2 is $got, expected $3 $4"
}

# postrm upgrade (a new version of the package is coming): nothing changes.
before=$(state)
run_script "$postrm" upgrade
[[ $(state) == "$before" ]] || fail "postrm upgrade changed files: $(diff <(printf '%s\n' "$before") <(state))"
note "postrm upgrade changes nothing"

before=$(state)
run_script "$postrm" remove
# postrm remove: the supported cards go back to root ...
for dev in "$devices/0000:01:08.0" "$work/real/0000:01:09.0"; do
  expect_state "postrm remove" "$dev/config" 0:0 644
  expect_state "postrm remove" "$dev/resource0" 0:0 600
done
expect_state "postrm remove" "$devices/0000:01:08.0/resource1" 0:0 600
expect_state "postrm remove" "$devices/0000:01:0c.0/resource0" 0:0 600   # beside a config that is no file
# ... and everything else is as it was: links and their targets, the FIFO's card, the
# directory, other devices, the caller's tree.
after=$(state)
changed=$(diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | grep '^>' | cut -d' ' -f2 || true)
expected=$(printf '%s\n' "$devices/0000:01:08.0/config" "$devices/0000:01:08.0/resource0" \
  "$devices/0000:01:08.0/resource1" \
  "$work/real/0000:01:09.0/config" "$work/real/0000:01:09.0/resource0" \
  "$devices/0000:01:0c.0/resource0" | sort)
[[ $(sort <<<"$changed") == "$expected" ]] ||
  fail "postrm remove changed other files than the cards' own: $changed"
for f in config resource0 hostile-config; do
  expect_state "postrm remove, link target $f" "$work/victims/$f" "$uid:$uid" 600
done
note "postrm remove gave back the cards' regular files and nothing else"

# postrm purge after remove: the same end state, and the group stays.
run_script "$postrm" purge
[[ $(state) == "$after" ]] || fail "postrm purge after remove changed files"

# postinst: creates the group when it is missing (a system group), and runs nothing of PATH.
# It asks udev to apply the rule; with no device at all there is nothing for udev to do.
mkdir "$work/no-devices"
if ! getent group "$group" >/dev/null; then
  run_script "$postinst" configure "$work/no-devices"
  getent group "$group" >/dev/null || fail "postinst configure did not create group $group"
  CREATED_GROUP=$group
  gid=$(getent group "$group" | cut -d: -f3)
  [[ $gid -lt 1000 ]] || fail "postinst made $group a user group (gid $gid), not a system group"
  note "postinst configure created the system group $group (gid $gid)"
fi
entry=$(getent group "$group")
run_script "$postinst" configure "$work/no-devices"
[[ $(getent group "$group") == "$entry" ]] || fail "postinst changed the existing group $group"
note "postinst configure keeps the existing group $group"
run_script "$postrm" purge
getent group "$group" >/dev/null || fail "postrm purge removed group $group"
note "postrm purge leaves group $group in place"

# postinst with udev running: it asks udev to apply the rule to each card's device and the UIO
# nodes below it, and to no other device. udev here is a stand-in in the script's namespace: a
# control socket in a /run of its own, and in udevadm's place a recorder of its calls.
udevadm_path=$(PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v udevadm) || skip "udevadm is not installed"
need_tools perl
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/udevadm.calls"\n' "$work" >"$work/udevadm-recorder"
chmod 0755 "$work/udevadm-recorder"
with_udev_stand_in='
  set -e
  mount -t tmpfs tmpfs /run
  mkdir /run/udev
  perl -MIO::Socket::UNIX -e "IO::Socket::UNIX->new(Local => q(/run/udev/control), Listen => 1) or die qq(\$!\n)"
  mount --bind "$1" "$2"
  shift 2
  exec "$@"'
status=0
in_sysfs_overlay "$devices" bash -c "$with_udev_stand_in" _ "$work/udevadm-recorder" "$udevadm_path" \
  timeout 60 env MUXAPHON_SYSROOT="$hostile" PATH="$evil:$PATH" sh "$postinst" configure >"$work/out" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "postinst configure with udev ended with $status (124: it hung): $(cat "$work/out")"
[[ ! -e $work/ran ]] || fail "postinst configure ran commands from the caller's PATH: $(cat "$work/ran")"
triggers=$(grep -v '^control --reload-rules$' "$work/udevadm.calls" | sort)
expected=$(for addr in 0000:01:08.0 0000:01:09.0 0000:01:0a.0 0000:01:0c.0; do
  printf 'trigger --subsystem-match=pci --subsystem-match=uio --parent-match=/sys/bus/pci/devices/%s\n' "$addr"
done)
[[ $triggers == "$expected" ]] || fail "postinst configure triggered other devices than the cards' own:
$triggers
expected:
$expected"
grep -qx 'control --reload-rules' "$work/udevadm.calls" || fail "postinst configure did not reload udev's rules"
note "postinst configure triggers the four cards' devices and UIO nodes, nothing else"

# The real udevadm takes those options as meant: a PCI device and what of it is UIO, nothing else.
first=$(find /sys/bus/pci/devices/ -mindepth 1 -maxdepth 1 | sort | head -n 1)
if [[ -n $first ]]; then
  resolved=$(readlink -f "$first")
  udevadm trigger --dry-run --verbose --subsystem-match=pci --subsystem-match=uio --parent-match="$first" \
    >"$work/dry-run" 2>&1 || fail "udevadm trigger --dry-run refuses the options: $(cat "$work/dry-run")"
  [[ $(head -n 1 "$work/dry-run") == "$resolved" ]] && ! grep -qv "^$resolved" "$work/dry-run" ||
    fail "udevadm trigger --parent-match=$first would trigger: $(cat "$work/dry-run")"
  note "udevadm trigger with those options names $resolved and nothing outside it"
fi
