# SPDX-License-Identifier: MIT
# Helpers shared by the packaging tests: skipping, a throw-away user, a virtual card with the
# udev rule's commands applied to it, and its registers. Sourced by bash scripts.

SKIP=77   # CTest's SKIP_RETURN_CODE for these tests

skip() { printf 'SKIP: %s\n' "$*"; exit "$SKIP"; }
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
note() { printf '%s: %s\n' "${0##*/}" "$*"; }

need_root() {
  [[ $(id -u) -eq 0 ]] || skip "needs root (it changes owners of files and runs as another user)"
}

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
  done
}

# A uid and a gid that no account or group uses, for a user that exists only for this run.
spare_id() {
  local id=61000
  while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do
    id=$((id + 1))
  done
  printf '%s\n' "$id"
}

group_id() {  # group_id NAME: its gid, or skip when the group does not exist
  local entry
  entry=$(getent group "$1") || skip "group $1 does not exist on this machine"
  printf '%s\n' "$entry" | cut -d: -f3
}

# use_group NAME: sets GROUP_ID to the gid of the card group, creating it as a system group
# (as the package's postinst does) when the machine has none yet; drop_created_group removes it
# again at the end, so the machine is left as it was found.
CREATED_GROUP=""
use_group() {
  if ! getent group "$1" >/dev/null; then
    need_tools groupadd groupdel
    groupadd --system "$1" || fail "cannot create group $1"
    CREATED_GROUP=$1
  fi
  GROUP_ID=$(getent group "$1" | cut -d: -f3)
}
drop_created_group() {
  if [[ -n $CREATED_GROUP ]]; then
    groupdel "$CREATED_GROUP" || true
    CREATED_GROUP=""
  fi
}

# in_sysfs_overlay DEVICES_DIR COMMAND...: runs COMMAND in a private mount namespace in which
# DEVICES_DIR stands in for /sys/bus/pci/devices, so a program or script that only ever looks
# at the real sysfs meets the devices of a virtual tree. Nothing outside the namespace changes.
can_overlay_sysfs() {
  [[ -d /sys/bus/pci/devices ]] && unshare --mount --propagation private true 2>/dev/null
}
in_sysfs_overlay() {
  local devices=$1
  shift
  unshare --mount --propagation private bash -c '
    set -e
    mount --bind "$1" /sys/bus/pci/devices
    shift
    exec "$@"' _ "$devices" "$@"
}

# The tests that install into this machine or create the card group take this lock for their
# whole run, so that two test runs at once (two build trees, two checkouts) never install,
# purge or delete each other's package or group. A run waits up to 15 minutes for it.
hold_machine_lock() {
  need_tools flock
  exec 9>/run/muxaphon-packaging-tests.lock
  flock -w 900 9 || fail "another packaging test run has held /run/muxaphon-packaging-tests.lock for 15 minutes"
}

# dpkg and apt-get wait this long for the package manager's lock that another process (an
# unattended upgrade, another test run) holds, instead of failing at once.
LOCK_WAIT=600
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT -y -q "$@"
}

# run_as UID GROUPS HOME SYSROOT CONFIG PROGRAM ARGS...: run a program as the spare user, with a
# clean environment. GROUPS is a comma-separated gid list, or "" for none.
run_as() {
  local uid=$1 groups=$2 home=$3 sysroot=$4 config=$5
  shift 5
  local group_opt=(--clear-groups)
  [[ -n $groups ]] && group_opt=(--groups "$groups")
  setpriv --reuid "$uid" --regid "$uid" "${group_opt[@]}" --inh-caps=-all \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$config" MUXAPHON_SYSROOT="$sysroot" "$@"
}

# The one device directory of a virtual card tree, resolved.
card_device() {
  local sysroot=$1 dev found=""
  for dev in "$sysroot"/sys/bus/pci/devices/*; do
    [[ -e $dev ]] || continue
    [[ -z $found ]] || fail "more than one device in $sysroot"
    found=$(readlink -f "$dev")
  done
  [[ -n $found ]] || fail "no device in $sysroot/sys/bus/pci/devices"
  printf '%s\n' "$found"
}

# The words of a command line as udev and systemd split it, one a line: at blanks outside quotes
# (xargs splits so; what a shell would widen, it leaves).
command_words() { xargs -n1 printf '%s\n' <<<"$1"; }

# Carries out the RUN commands of a udev rules file on a device of a virtual tree, the way udev
# would on the real one: %S is the sysfs root, %p the device's path below it, and a command is
# split into its words (command_words).
apply_rule_commands() {
  local rules=$1 sysroot=$2 dev=$3
  local sysfs devpath line cmd count=0
  sysfs=$(readlink -f "$sysroot/sys")
  devpath=${dev#"$sysfs"}
  [[ $devpath != "$dev" ]] || fail "$dev is not below $sysfs"
  while IFS= read -r line; do
    cmd=${line//%S/$sysfs}
    cmd=${cmd//%p/$devpath}
    local -a words
    mapfile -t words < <(command_words "$cmd")
    "${words[@]}" || fail "rule command failed: $cmd"
    count=$((count + 1))
  done < <(grep -o 'RUN+="[^"]*"' "$rules" | sed 's/^RUN+="//; s/"$//')
  [[ $count -gt 0 ]] || fail "no RUN commands in $rules"
}

# Registers of a virtual card: the bytes of resource0, 32-bit words in the machine's order.
reg_read() {  # reg_read DEVICE OFFSET -> hex value without 0x
  od -An -tx4 -j "$(($2))" -N4 "$1/resource0" | tr -d ' \n'
}
reg_write_zero() {  # reg_write_zero DEVICE OFFSET...
  local dev=$1 off
  shift
  for off in "$@"; do
    dd if=/dev/zero of="$dev/resource0" bs=1 seek="$((off))" count=4 conv=notrunc status=none
  done
}
expect_field() {  # expect_field DEVICE OFFSET MASK VALUE WHAT
  local got
  got=$(reg_read "$1" "$2")
  [[ -n $got ]] || fail "cannot read register $2 of $1"
  (( (16#$got & $3) == $4 )) ||
    fail "$5: register $2 is 0x$got, expected bits $(printf '0x%x' "$3") to be $(printf '0x%x' "$4")"
}

mode_of() { stat -c '%a %U:%G' "$1"; }

# Settings file for the spare user: card model 5, source Video2 (model 5 sets GPIO pattern 0x9
# under mask 0xF for Video2 and 0xC to mute, and multiplexer value 0x20).
write_settings() {
  local config=$1
  mkdir -p "$config/muxaphon"
  printf '[Karte]\nTyp=5\n[Quelle]\nInput=2\n' >"$config/muxaphon/mx.ini"
  chmod -R a+rX "$config"
}

REG_INPUT_FORMAT=0x004
REG_GPIO_OUT_EN=0x118
REG_GPIO_DATA=0x200

# The registers that `muxaphon 1` with the settings above must have switched.
expect_switched_on() {
  local dev=$1 who=$2
  expect_field "$dev" $REG_INPUT_FORMAT 0x60 0x20 "$who: multiplexer"
  expect_field "$dev" $REG_GPIO_DATA 0xF 0x9 "$who: GPIO pattern"
  expect_field "$dev" $REG_GPIO_OUT_EN 0xF 0xF "$who: GPIO output enable"
}
expect_untouched() {
  local dev=$1 who=$2 off
  for off in $REG_INPUT_FORMAT $REG_GPIO_OUT_EN $REG_GPIO_DATA; do
    expect_field "$dev" "$off" 0xFFFFFFFF 0 "$who"
  done
}
