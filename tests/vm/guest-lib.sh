# SPDX-License-Identifier: MIT
# Helpers for the bed's steps, run as root inside the guest (sourced by guest-steps.sh before
# each step). The stand-in card is QEMU's qxl at 00:10.0, disguised as a Bt878; the edu device
# at 00:11.0 raises interrupts. Every program of the build runs under its host path.
source /run/bed.env   # SOURCE, BUILD, GROUP, as init found them on the command line
BIN=$BUILD/bin
CARD=0000:00:10.0 EDU=0000:00:11.0
DEV=/sys/bus/pci/devices/$CARD
GROUP_ID=4711   # the card group's gid in the guest
VCARD=/tmp/vcard
NOBODY=65534
source "$SOURCE/tests/packaging/lib.sh"   # apply_rule_commands, reg_read

# The card as the program's scan sees it: files reading a Bt878's ids over qxl's own.
disguise_card() {
  mkdir -p /run/ids
  printf '0x109e\n' >/run/ids/vendor
  printf '0x036e\n' >/run/ids/device
  mount --bind /run/ids/vendor "$DEV/vendor" && mount --bind /run/ids/device "$DEV/device"
}

# The card group in the guest's /etc/group (a layer in memory over the host's): MEMBERS listed.
card_group() {  # card_group [MEMBER]
  local others
  others=$(grep -v "^$GROUP:" /etc/group)
  printf '%s\n%s:x:%s:%s\n' "$others" "$GROUP" "$GROUP_ID" "${1:-}" >/etc/group
}

# A home, settings and a virtual Bt878 for the runs, all readable by uid 65534.
prepare_runs() {
  mkdir -p /tmp/home /tmp/config/muxaphon
  chown "$NOBODY:$NOBODY" /tmp/home
  "$BIN/muxaphon-vcard" create --force "$VCARD" 878 >/dev/null
  chmod -R a+rX "$VCARD"
}

# The vcard's device directory as the rule's commands meet it.
vcard_device() { card_device "$VCARD"; }

settings() {  # settings MODEL SOURCE
  printf '[Karte]\nTyp=%s\n[Quelle]\nInput=%s\n' "$1" "$2" >/tmp/config/muxaphon/mx.ini
  chmod -R a+rX /tmp/config
}

bar0() { read -r start _ </"$DEV/resource" && printf '%d\n' "$start"; }

# card_words INPUT_FORMAT GPIO_OUT_ENABLE GPIO_DATA: the same words into the real card (through
# /dev/mem) and into the virtual one.
card_words() {
  local base off value i=1 dev
  base=$(bar0)
  dev=$(vcard_device)
  for off in 0x004 0x118 0x200; do
    value=${!i}
    devmem $((base + off)) 32 "$value" || return 1
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((value & 255)) $((value >> 8 & 255)) \
      $((value >> 16 & 255)) $((value >> 24 & 255)))" |
      dd of="$dev/resource0" bs=1 seek=$((off)) conv=notrunc status=none
    i=$((i + 1))
  done
}
# The virtual card's words, reported as run "words".
vcard_words() {
  local dev off words=()
  dev=$(vcard_device)
  for off in 0x004 0x118 0x200; do words+=("0x$(reg_read "$dev" "$off")"); done
  printf '== words rc=0\n%s\n' "${words[*]}"
}

# as WHO COMMAND...: root; outsider (uid 65534, no groups); member (uid 65534 with the card group);
# viewer (uid 65534 with the distribution's group video only, as a TV program's user is).
# Whether /etc/group lists uid 65534 is the row's business (card_group).
as() {
  local who=$1
  shift
  local -a env=(env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin HOME=/tmp/home XDG_CONFIG_HOME=/tmp/config "${BED_ENV[@]}")
  case $who in
    root) "${env[@]}" "$@" ;;
    outsider) setpriv --reuid "$NOBODY" --regid "$NOBODY" --clear-groups --inh-caps=-all "${env[@]}" "$@" ;;
    member) setpriv --reuid "$NOBODY" --regid "$NOBODY" --groups "$GROUP_ID" --inh-caps=-all "${env[@]}" "$@" ;;
    viewer) setpriv --reuid "$NOBODY" --regid "$NOBODY" --groups "$(video_gid)" --inh-caps=-all "${env[@]}" "$@" ;;
    *) echo "no such runner: $who"; return 2 ;;
  esac
}
BED_ENV=()

# run LABEL WHO COMMAND...: one run, reported as "== LABEL rc=N" and its output.
run() {
  local label=$1 rc=0 out
  shift
  out=$(as "$@" 2>&1) || rc=$?
  printf '== %s rc=%s\n%s\n' "$label" "$rc" "$out"
}
# real/vcard/trace LABEL WHO ARGS...: muxaphon on the real card, on the virtual one, with the trace.
real() { local l=$1 w=$2; shift 2; run "$l" "$w" "$BIN/muxaphon" "$@"; }
vcard() { local l=$1 w=$2 BED_ENV=(MUXAPHON_SYSROOT=$VCARD); shift 2; run "$l" "$w" "$BIN/muxaphon" "$@"; }
trace() { local l=$1 w=$2 BED_ENV=(MUXAPHON_DEBUG=1); shift 2; run "$l" "$w" "$BIN/muxaphon" "$@"; }
check() { local l=$1 w=$2; shift 2; run "$l" "$w" "$BIN/muxaphon-check" "$@"; }

# The card's PCI command register, through config (root).
command_register() { od -An -tu2 -j4 -N2 "$1/config" | tr -d ' '; }
set_command_register() {  # set_command_register DEVICE_DIR VALUE
  printf "$(printf '\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8 & 255)))" |
    dd of="$1/config" bs=1 seek=4 conv=notrunc status=none
}

# Start the real systemd-udevd with the package's rule among the host's, and let it apply them.
start_udev() {  # start_udev RULES_FILE
  mkdir -p /etc/udev/rules.d
  cp "$1" /etc/udev/rules.d/
  /usr/lib/systemd/systemd-udevd --daemon
  udevadm trigger --action=add --subsystem-match=pci --subsystem-match=uio
  udevadm settle --timeout=30
}

# bind DRIVER DEVICE_DIR: hand the device to DRIVER by its real ids (new_id), wait for the link.
bind_driver() {
  local driver=$1 dev=$2 ids i
  ids="$(od -An -tx2 -j0 -N2 "$dev/config" | tr -d ' ') $(od -An -tx2 -j2 -N2 "$dev/config" | tr -d ' ')"
  [[ -e /sys/bus/pci/drivers/$driver ]] || /bb/load-modules "$driver" || return 1
  if [[ ! -e $dev/driver ]]; then
    echo "$ids" >"/sys/bus/pci/drivers/$driver/new_id" 2>/dev/null || echo "${dev##*/}" >"/sys/bus/pci/drivers/$driver/bind"
  fi
  for ((i = 0; i < 100; i++)); do
    [[ $(readlink "$dev/driver" 2>/dev/null) == */$driver ]] && { udevadm settle --timeout=30 2>/dev/null; return 0; }
    sleep 0.1
  done
  echo "$driver did not bind ${dev##*/}"
  return 1
}
unbind_driver() {  # unbind_driver DEVICE_DIR
  local dev=$1 driver ids
  [[ -e $dev/driver ]] || return 0
  driver=$(readlink -f "$dev/driver")
  ids="$(od -An -tx2 -j0 -N2 "$dev/config" | tr -d ' ') $(od -An -tx2 -j2 -N2 "$dev/config" | tr -d ' ')"
  echo "$ids" >"$driver/remove_id" 2>/dev/null || true
  echo "${dev##*/}" >"$driver/unbind"
}

# Start PROGRAM... in the background, its output in /run/NAME.out and its pid in /run/NAME.pid,
# and wait for its first line WORD.
start_holder() {  # start_holder NAME WORD PROGRAM...
  local name=$1 word=$2 i
  shift 2
  "$@" </dev/null >"/run/$name.out" 2>&1 &
  echo $! >"/run/$name.pid"
  for ((i = 0; i < 100; i++)); do
    grep -qx "$word" "/run/$name.out" && { echo "holder pid $(<"/run/$name.pid")"; return 0; }
    kill -0 "$(<"/run/$name.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name did not say $word: $(cat "/run/$name.out")"
  return 1
}
stop_holder() {  # stop_holder NAME: by its pid, and wait until it has ended
  local pid i
  pid=$(<"/run/$1.pid")
  kill "$pid" 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  echo "$1 (pid $pid) did not end"
  return 1
}
hold_card_lock() { start_holder lock held "$BIN/bed-lock-holder" "$DEV/resource0"; }
release_card_lock() { stop_holder lock; }
hold_card_through_layer() { start_holder layer opened "$BIN/bed-card-user" hold 0x109e 0x036e; }
release_card_through_layer() { stop_holder layer; }

# Memory decoding (command register bit 1) off and on again, on the real and the virtual card.
decoding_off() {
  local dev
  for dev in "$DEV" "$(vcard_device)"; do
    set_command_register "$dev" $(($(command_register "$dev") & ~2)) || return 1
  done
}
decoding_on() {
  local dev
  for dev in "$DEV" "$(vcard_device)"; do
    set_command_register "$dev" $(($(command_register "$dev") | 2)) || return 1
  done
}

# card_user LABEL WHO ARGS...: the bed's program on the card access layer; traced: with MUXAPHON_DEBUG.
card_user() { local l=$1 w=$2; shift 2; run "$l" "$w" "$BIN/bed-card-user" "$@"; }
card_user_traced() { local l=$1 w=$2 BED_ENV=(MUXAPHON_DEBUG=1); shift 2; run "$l" "$w" "$BIN/bed-card-user" "$@"; }

# What the kernel saw of a device's interrupts, as run "kernel": the UIO event count, the
# command and status registers, and any line the kernel switched off.
interrupt_state() {  # interrupt_state ADDRESS
  local dev=/sys/bus/pci/devices/$1
  printf '== kernel rc=0\nuio events %s, command 0x%s, status 0x%s\n%s\n' "$(cat "$dev"/uio/uio*/event)" \
    "$(od -An -tx2 -j4 -N2 "$dev/config" | tr -d ' ')" "$(od -An -tx2 -j6 -N2 "$dev/config" | tr -d ' ')" \
    "$(dmesg | grep -E 'nobody cared|Disabling IRQ' || true)"
}

# --- the V4L2 route: bttv on the stand-in card, vivid --------------------------------------
video_gid() { getent group video | cut -d: -f3; }

# bttv_card N: bttv bound to the stand-in as card N (tuner 5), from words all zero, so that
# only the bits bttv drives are set; the node udev made is reported as "node /dev/videoN".
bttv_card() {
  unbind_driver "$DEV" || return 1
  [[ ! -d /sys/module/bttv ]] || rmmod bttv || return 1
  card_words 0 0 0 || return 1
  MODULE_OPTIONS="card=$1 tuner=5" /bb/load-modules bttv && bind_driver bttv "$DEV" || return 1
  echo "node $(v4l2_node)"
}
# The stand-in's video node, as the kernel registered it under the PCI device.
v4l2_node() {
  local name
  for name in $(ls "$DEV/video4linux"); do
    [[ $name == video[0-9]* ]] && { echo "/dev/$name"; return 0; }
  done
  return 1
}

# vivid's capture node, as "node /dev/videoN".
vivid_node() {
  local name
  for name in $(ls /sys/bus/platform/devices/vivid.0/video4linux); do
    [[ $name == video[0-9]* ]] && { echo "node /dev/$name"; return 0; }
  done
  return 1
}

# What the driver holds now, after every run has ended, reported as run LABEL: "input N",
# "mute V", "auto_mute V".
v4l2_state() { run "$1" root "$BIN/bed-v4l2" state "${2:-$(v4l2_node)}"; }
# Another program on the node: open, streaming, or holding the priority record.
hold_node() { start_holder node held "$BIN/bed-v4l2" hold "${2:-$(v4l2_node)}" "$1"; }
release_node() { stop_holder node; }
# A control set as a TV program would leave it (as root).
set_control() { "$BIN/bed-v4l2" set "${3:-$(v4l2_node)}" "$1" "$2"; }

# route LABEL WHO on SOURCE | route LABEL WHO mute: muxaphon 1 or 0 as WHO (the stored model is
# 5, which the V4L2 route does not apply); with VTREE set, on that virtual card tree.
# route_traced: the same with the trace.
route() {
  local label=$1 who=$2 mode=$3 arg=1 BED_ENV=()
  [[ $mode == on ]] || arg=0
  [[ -z ${VTREE:-} ]] || BED_ENV=(MUXAPHON_SYSROOT=$VTREE)
  settings 5 "${4:-0}" && run "$label" "$who" "$BIN/muxaphon" "$arg"
}
route_traced() {
  local label=$1 who=$2 mode=$3 arg=1 BED_ENV=(MUXAPHON_DEBUG=1)
  [[ $mode == on ]] || arg=0
  [[ -z ${VTREE:-} ]] || BED_ENV+=(MUXAPHON_SYSROOT=$VTREE)
  settings 5 "${4:-0}" && run "$label" "$who" "$BIN/muxaphon" "$arg"
}

# vivid_tree NODE TREE: a virtual card tree whose Bt878 bttv owns, its dev/video0 vivid's NODE
# (the same device numbers), given to group video as udev gives the real one.
vivid_tree() {
  "$BIN/muxaphon-vcard" create --force --bttv-node "$(cat "/sys/class/video4linux/${1#/dev/}/dev")" "$2" 878 >/dev/null &&
    chgrp video "$2/dev/video0" && chmod -R a+rX "$2"
}
