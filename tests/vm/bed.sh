#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real-kernel test bed: Debian 12's own kernel boots in QEMU with a stand-in card (qxl,
# whose BAR0 is plain RAM, disguised as a Bt878 in sysfs) and QEMU's edu device, and the
# programs of this build run there against the kernel's real sysfs, udev, locks, strict I/O
# memory and lockdown. Register words are set in the guest through /dev/mem and read back from
# outside through the QEMU monitor; every switching run is repeated on a virtual card made by
# muxaphon-vcard, and both must give the model table's values. The rows are the calls in the
# boot_* functions below, in the order the guest goes through them; a failed row is named with
# its step's output and the run goes on. Exit status 77 when the kernel package cannot be had.
# MUXAPHON_VM_ACCEL=tcg skips the KVM attempt.
#   bed.sh SOURCE_DIR BUILD_DIR RULES_FILE GROUP
set -euo pipefail

SOURCE_DIR=$(cd "$1" && pwd) BUILD_DIR=$(cd "$2" && pwd) RULES=$(realpath "$3") GROUP=$4
here=$SOURCE_DIR/tests/vm
BED_OUT=$BUILD_DIR/vm
BIN=$BUILD_DIR/bin
EXPECT=$BIN/bed-expected-words
fail() {
  printf 'bed: FAIL: %s\n' "$*" >&2
  ! declare -F stop_guest >/dev/null || stop_guest
  exit 1
}
say() { printf 'bed: %s\n' "$*"; }

for tool in qemu-system-x86_64 busybox dpkg file; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/debian-test-packages.txt: qemu-system-x86, busybox-static)"
done
for program in muxaphon muxaphon-check muxaphon-vcard bed-card-user bed-lock-holder bed-expected-words bed-v4l2; do
  [[ -x $BIN/$program ]] || fail "$BIN/$program is not built"
done
[[ -r $RULES ]] || fail "no udev rule $RULES"
mkdir -p "$BED_OUT"

status=0
tree=$("$here/fetch-kernel.sh" "$BED_OUT/kernel") || status=$?
[[ $status -eq 0 ]] || { [[ $status -eq 77 ]] && exit 77; fail "the kernel could not be unpacked"; }
version=$(ls "$tree/lib/modules")
KERNEL=$tree/boot/vmlinuz-$version
INITRD=$BED_OUT/initramfs.gz
"$here/make-initramfs.sh" "$tree" "$here/guest-init.sh" "$INITRD" \
  virtio_pci 9pnet_virtio 9p overlay uio_pci_generic bttv vivid || fail "no initramfs"
source "$here/qemu-guest.sh"
trap 'stop_guest' EXIT
trap 'exit 143' TERM INT   # so that the guest is stopped on these too

# --- rows -------------------------------------------------------------------------------
ROW="" ROW_OK=1 FAILED=() PASSED=0
row() { ROW=$1 ROW_OK=1; }
bad() { ROW_OK=0; printf 'bed:   %s: %s\n' "$ROW" "$*"; }
end_row() {
  if [[ $ROW_OK -eq 1 ]]; then
    PASSED=$((PASSED + 1))
    printf 'bed: pass  %s\n' "$ROW"
  else
    FAILED+=("$ROW")
    printf 'bed: FAIL  %s\n' "$ROW"
    printf '%s\n' "$STEP_OUT" | sed 's/^/bed:     | /' | head -40
  fi
}

# The output and status of run LABEL in the last step.
block() { awk -v l="$1" '/^== / { on = ($2 == l) ; next } on' <<<"$STEP_OUT"; }
rc_of() { sed -n "s/^== $1 rc=\([0-9]*\)\$/\1/p" <<<"$STEP_OUT"; }
want_rc() {  # want_rc LABEL STATUS
  local rc
  rc=$(rc_of "$1")
  [[ $rc == "$2" ]] || bad "$1 ended with ${rc:-nothing}, expected $2"
}
want_quiet() { [[ -z $(block "$1") ]] || bad "$1 printed: $(block "$1" | head -3)"; }
want_text() {  # want_text LABEL REGEX: the output of LABEL matches (case-insensitive extended regex)
  grep -Eiq -- "$2" <<<"$(block "$1")" || bad "$1 does not say /$2/"
}
want_no_text() { ! grep -Eiq -- "$2" <<<"$(block "$1")" || bad "$1 says /$2/"; }
# The trace line of the Bt878 leads with the driver's reason REGEX, before the layer's message.
want_reason() {  # want_reason LABEL REGEX
  local line
  line=$(block "$1" | grep -i '0x036e' | head -1 || true)
  [[ -n $line ]] || { bad "$1 has no trace line for the Bt878"; return; }
  grep -Eiq -- "$2" <<<"${line%%could not lock device*}" ||
    bad "$1: the Bt878's line does not lead with /$2/: $line"
}
want_words() {  # want_words WHAT EXPECTED GOT
  [[ $3 == "$2" ]] || bad "$1: words (0x004 0x118 0x200) are $3, expected $2"
}
card_regs() { read_words "$BAR0" 0x004 0x118 0x200; }
vcard_regs() { block words; }

# Word sets with bits outside every model's mask (input format beyond bits 5-6, GPIO data above
# bit 23), all ones or none, so a masked or shifted write shows.
WORDS_A="0xa5a5a5a5 0x5a00a000 0xff60a55a"
WORDS_B="0xffffffff 0x00000000 0xffffffff"

# switch_row WHO on|mute MODEL SOURCE WORDS...: muxaphon on the real and the virtual card, both
# as the model table says.
switch_row() {
  local who=$1 mode=$2 model=$3 source=$4 arg=1 expected
  shift 4
  [[ $mode == mute ]] && arg=0
  row "$who: muxaphon $arg, model $model, source $source, from $*"
  step "card_words $* && settings $model $source && real real $who $arg && vcard vcard $who $arg && vcard_words"
  expected=$("$EXPECT" "$mode" "$model" "$source" "$@")
  want_rc real 0; want_quiet real
  want_rc vcard 0; want_quiet vcard
  want_words "real card (monitor)" "$expected" "$(card_regs)"
  want_words "virtual card" "$expected" "$(vcard_regs)"
  end_row
}



# refused_row TITLE WHO TRACE_REGEX CHECK_REGEX [SET_UP]: after SET_UP (a step of its own; the
# words are read then), muxaphon 1 finds no card it may use: status 1, nothing printed, the
# registers as they were; the trace's Bt878 line leads with the reason; the check says it too
# and exits 1, also as JSON.
refused_row() {
  local title=$1 who=$2 trace_re=$3 check_re=$4 words
  row "$title"
  step "${5:-card_words $WORDS_A}"
  [[ $STEP_RC -eq 0 ]] || bad "set-up failed"
  words=$(card_regs)
  step "settings 5 2 && real real $who 1 && trace trace $who 1 && check check $who && check json $who --json"
  want_rc real 1; want_quiet real
  want_reason trace "$trace_re"
  want_rc check 1; want_text check "$check_re"
  want_rc json 1; want_no_text json '"usable": *true'
  want_words "real card (monitor)" "$words" "$(card_regs)"
  end_row
}

# want_granted: the modes the last step listed (stat %n %a %U:%G) are those the rule gives:
# config 0664 and every resourceN 0660, the card group's; the stand-in card has more than one.
want_granted() {
  local file mode
  while read -r file mode; do
    case ${file##*/} in
      config) [[ $mode == "664 root:$GROUP" ]] || bad "$file is $mode, expected 664 root:$GROUP" ;;
      resource[0-9]) [[ $mode == "660 root:$GROUP" ]] || bad "$file is $mode, expected 660 root:$GROUP" ;;
    esac
  done <<<"$STEP_OUT"
  grep -q '/resource1 ' <<<"$STEP_OUT" || bad "the stand-in card has no second region to try the rule on"
}

# usable_check WHO [REGEX]: the check as WHO calls the card usable (exit 0, JSON too) and says REGEX.
usable_check() {
  step "check check $1 && check json $1 --json"
  want_rc check 0; want_text check "muxaphon can use this card"
  [[ -z ${2:-} ]] || want_text check "$2"
  want_rc json 0; want_text json '"usable": *true'
}

# root_switching: several models, all four sources, and muting, from words with bits outside
# every mask.
root_switching() {
  local model source
  for model in 0 1 8 14; do
    for source in 0 1 2 3; do
      if ((source % 2 == 0)); then
        switch_row root on "$model" "$source" $WORDS_A
      else
        switch_row root on "$model" "$source" $WORDS_B
      fi
    done
    switch_row root mute "$model" 2 $WORDS_A
  done
}

# The reasons as the trace and the check give them.
NO_ACCESS='permission denied|not permitted'
LOCKDOWN='lockdown'
CARD=0000:00:10.0
DECODING_OFF="echo 1 > /sys/bus/pci/devices/$CARD/enable"

# --- the V4L2 route ---------------------------------------------------------------------
# What bttv writes as card 10 (Hauppauge bt878, tuner 5) from words all zero, as measured on
# Debian 12's bttv: input format, GPIO output enable, GPIO data, by input; muted, GPIO data 0x24.
HAUPPAUGE_WORDS=("0x00000053 0x0000002f 0x00000020" "0x00000013 0x0000002f 0x00000022"
  "0x00000033 0x0000002f 0x00000022" "0x00000033 0x0000002f 0x00000022")
HAUPPAUGE_MUTED=0x00000024
# Its inputs are 0 Television (tuner), 1 Composite1, 2 S-Video, 3 Composite3: the input each
# source (Tuner, Video1, Video2, S-Video) stands for.
HAUPPAUGE_INPUT_OF=(0 1 3 2)
NODE_INPUT=0   # the input bttv holds, as the rows leave it

# want_state LABEL LINE...: the driver's state (v4l2_state) has each LINE ("input 1", "mute 0").
want_state() {
  local label=$1 line
  shift
  for line in "$@"; do
    grep -qx -- "$line" <<<"$(block "$label")" || bad "after the run the driver says $(block "$label" | head -3 | tr '\n' ' ')- not \"$line\""
  done
}

# route_row WHO on SOURCE | route_row WHO mute: the V4L2 route on bttv's card 10 as WHO, judged by
# the words bttv wrote (monitor) and by the input, mute and auto_mute the driver holds after the run.
route_row() {
  local who=$1 mode=$2 source=${3:-} input words expected
  if [[ $mode == on ]]; then
    row "bttv card 10, $who: sound on with source $source"
    input=${HAUPPAUGE_INPUT_OF[$source]}
    expected=${HAUPPAUGE_WORDS[$input]}
  else
    row "bttv card 10, $who: mute"
    input=$NODE_INPUT
    expected="${HAUPPAUGE_WORDS[$input]% *} $HAUPPAUGE_MUTED"
  fi
  # The state is read by another open and close of the node, which re-apply what bttv holds: the
  # words after it are those our run left, and a card muted by our close would show.
  step "route run $who $mode $source; v4l2_state state"
  want_rc run 0; want_quiet run
  words=$(card_regs)
  want_state state "input $input" "mute $([[ $mode == on ]] && echo 0 || echo 1)" "auto_mute 0"
  want_words "stand-in card (monitor)" "$expected" "$words"
  NODE_INPUT=$input
  end_row
}

# route_refused_row TITLE WHO SOURCE REGEX [SET_UP [TEAR_DOWN]]: after SET_UP, muxaphon 1 as WHO is
# refused: status 1, nothing printed, the trace says REGEX, and so does the check, which calls
# the card unusable (also as JSON); neither sends the user to the card group or to unloading
# bttv; the words and the driver's state are as before.
route_refused_row() {
  local title=$1 who=$2 source=$3 regex=$4 words before
  row "$title"
  step "${5:-true}"
  [[ $STEP_RC -eq 0 ]] || bad "set-up failed"
  words=$(card_regs)
  step "v4l2_state before"
  before=$(block before)
  step "route run $who on $source; route_traced trace $who on $source; check check $who; check json $who --json; ${6:-true}; v4l2_state after"
  want_rc run 1; want_quiet run
  want_text trace "$regex"
  want_rc check 1; want_text check "$regex"
  want_rc json 1; want_text json '"route": *"v4l2"'; want_no_text json '"usable": *true'
  local label
  for label in trace check; do want_no_text "$label" "group $GROUP|unload bttv|modprobe -r"; done
  [[ $(block after) == "$before" ]] || bad "the driver's state changed: $(block after | head -3 | tr '\n' ' ')"
  want_words "stand-in card (monitor)" "$words" "$(card_regs)"
  end_row
}

# v4l2_rows: bttv bound to the stand-in as the kernel would bind a real card, with udev's
# default rules: root and a user in group video switch every source and mute; the rights,
# other programs on the node, bttv's auto-mute, cards with fewer inputs and the generic card.
v4l2_rows() {
  row "bttv card 10 bound: its node is root:video 0660 (udev's default rules)"
  step "bttv_card 10 && stat -c 'mode %a %U:%G' \$(v4l2_node)"
  [[ $STEP_RC -eq 0 ]] || bad "bttv did not bind as card 10"
  grep -qx "mode 660 root:video" <<<"$STEP_OUT" || bad "the node is not 660 root:video"
  NODE_INPUT=0
  end_row
  row "bttv card 10: the check as a user in group video names the route, the node and the driver's card, and the option for the stored model's board"
  step "settings 5 0 && check check viewer && check json viewer --json"
  want_rc check 0; want_text check "muxaphon can use this card"
  want_text check "route: V4L2, through /dev/video[0-9]+"
  want_text check "node name \\(sysfs\\): BT[0-9]+ video \\(Hauppauge \\(bt878\\)\\)"
  want_text check "driver's card \\(VIDIOC_QUERYCAP\\): bttv, \"BT[0-9]+ video \\(Hauppauge \\(bt878\\)\\)\""
  want_text check "sources: Tuner 0 Television, Video1 1 Composite1, Video2 3 Composite3, S-Video 2 S-Video"
  want_text check "warning: the stored card model 5 .* is bttv card 14 .*options bttv card=14"
  want_no_text check "group $GROUP|unload bttv|modprobe -r"
  want_rc json 0; want_text json '"route": *"v4l2"'; want_text json '"usable": *true'
  end_row
  local who source
  for who in root viewer; do
    for source in 0 1 2 3; do route_row "$who" on "$source"; done
    route_row "$who" mute
  done
  route_row viewer on 1
  route_refused_row "bttv card 10, uid 65534 in neither group video nor $GROUP: refused, the text names the node and group video" \
    outsider 2 "/dev/video[0-9]+.*(Permission denied).*group video"
  route_refused_row "bttv card 10, another program holds the priority record: in use" root 0 "in use" \
    "hold_node record" release_node
  row "bttv card 10, a viewer has the node open: sound on still switches"
  step "hold_node open"
  [[ $STEP_RC -eq 0 ]] || bad "the viewer did not start"
  end_row
  route_row root on 0
  step "release_node"
  row "bttv card 10, a viewer streams from the node: sound on still switches"
  step "hold_node stream"
  [[ $STEP_RC -eq 0 ]] || bad "the viewer did not stream: $STEP_OUT"
  end_row
  route_row viewer on 3
  step "release_node"
  # A TV program leaves auto_mute on: our process's close would mute the card again.
  row "bttv card 10, auto_mute left on by a TV program: the card still plays after the run"
  step "set_control auto_mute 1 && set_control mute 0 && route run viewer on 1 && v4l2_state state"
  want_rc run 0
  want_state state "input 1" "mute 0" "auto_mute 0"
  want_words "stand-in card (monitor)" "${HAUPPAUGE_WORDS[1]}" "$(card_regs)"
  end_row
  NODE_INPUT=1

  # Card 28 (Terratec TerraTV+ 1.1) has three inputs: no Video2.
  row "bttv card 28 bound"
  step "bttv_card 28"
  [[ $STEP_RC -eq 0 ]] || bad "bttv did not bind as card 28"
  end_row
  route_refused_row "bttv card 28: Video2 has no input, nothing switched, the text names the node and the source" \
    root 2 "/dev/video[0-9]+ has no input for (the stored )?source 2 \\(Video2\\)"
  row "bttv card 28: Video1 switches"
  step "route run root on 1 && v4l2_state state"
  want_rc run 0; want_state state "input 1" "mute 0"
  end_row

  # Card 0 (UNKNOWN/GENERIC) drives no GPIO pin: the input switches, the audio pins stay.
  row "bttv card 0: the input switches, no GPIO pin is driven, the check warns"
  step "bttv_card 0 && route run root on 1 && v4l2_state state && check check root"
  want_rc run 0; want_state state "input 1" "mute 0"
  want_words "stand-in card (monitor)" "0x00000073 0x00000000 0x00000000" "$(card_regs)"
  want_rc check 0; want_text check "warning: bttv runs the card as card 0 \\(UNKNOWN/GENERIC\\), which drives no GPIO pin"
  end_row
}

# vivid_rows: vivid's capture node (inputs 0 Webcam, 1 TV, 2 S-Video, 3 HDMI) where no card is
# involved, reached through a virtual card tree whose Bt878 bttv owns: muxaphon chooses every
# source by its input's type and name, mutes, and finds the node busy while vivid streams.
vivid_rows() {
  row "vivid loaded: one capture node, and a tree whose Bt878 bttv owns, its node vivid's"
  step "MODULE_OPTIONS='n_devs=1 node_types=0x1' /bb/load-modules vivid && udevadm settle && vivid_node"
  local vivid
  vivid=$(sed -n 's/^node //p' <<<"$STEP_OUT")
  [[ -n $vivid ]] || bad "vivid registered no capture node: $STEP_OUT"
  step "vivid_tree $vivid /tmp/vivid-tree && ls -l /tmp/vivid-tree/dev/video0"
  [[ $STEP_RC -eq 0 ]] || bad "the tree could not be made: $STEP_OUT"
  end_row
  local source inputs=(1 0 3 2)
  for source in 0 1 2 3; do
    row "vivid through a tree: muxaphon 1 with source $source selects input ${inputs[$source]}"
    step "VTREE=/tmp/vivid-tree route run viewer on $source && v4l2_state state $vivid"
    want_rc run 0; want_quiet run
    want_state state "input ${inputs[$source]}" "mute 0" "auto_mute none"
    end_row
  done
  row "vivid through a tree: muxaphon 0 mutes"
  step "VTREE=/tmp/vivid-tree route run viewer mute && v4l2_state state $vivid"
  want_rc run 0; want_state state "input 2" "mute 1"
  end_row
  row "vivid through a tree, vivid streaming: muxaphon 1 is refused, in use, the input stays"
  step "hold_node stream $vivid && VTREE=/tmp/vivid-tree route run root on 0; VTREE=/tmp/vivid-tree route_traced trace root on 0; release_node; v4l2_state state $vivid"
  want_rc run 1; want_quiet run
  want_text trace "in use"
  want_state state "input 2"
  end_row
}

# boot NAME APPEND [SET_UP]: a guest with APPEND on its command line, made ready for the rows:
# the card disguised, the card group, the runs' files, SET_UP; BAR0's address from the guest.
boot() {
  start_guest "$1" "mx.group=$GROUP $2"
  step "disguise_card && card_group && prepare_runs && ${3:-true} && bar0"
  [[ $STEP_RC -eq 0 ]] || fail "guest $1: set-up failed: $STEP_OUT"
  BAR0=$(tail -1 <<<"$STEP_OUT")
}

# --- boot 1: the kernel as Debian boots it (strict I/O memory, no lockdown) ------------------
boot_strict() {
  boot strict ""
  say "stand-in card $CARD, BAR0 at $(printf '0x%x' "$BAR0")"

  root_switching

  # uid 65534 and the package's rule.
  refused_row "uid 65534 before the package's rule: refused" outsider "$NO_ACCESS" "$NO_ACCESS"
  row "the package's rule applied by systemd-udevd: config 0664, every resourceN 0660, group $GROUP"
  step "start_udev $RULES && for f in \$DEV/config \$DEV/resource[0-9]; do stat -c '%n %a %U:%G' \$f; done"
  [[ $STEP_RC -eq 0 ]] || bad "udev did not start or settle"
  want_granted
  end_row
  refused_row "uid 65534 not in group $GROUP: refused" outsider "$NO_ACCESS" "$NO_ACCESS"
  refused_row "uid 65534 listed in group $GROUP but not logged in again: refused" outsider \
    "log in again" "logged in again|log in again" "card_group nobody && card_words $WORDS_A"
  row "uid 65534 in group $GROUP: switches"
  step "card_group nobody && apply_rule_commands $RULES \$VCARD \$(vcard_device) && echo ok"
  [[ $STEP_RC -eq 0 ]] || bad "the rule's commands failed on the virtual card"
  end_row
  switch_row member on 5 2 $WORDS_A
  switch_row member mute 5 2 $WORDS_B
  row "uid 65534 in group $GROUP: the check and --json say usable"
  usable_check member
  end_row

  # The lock, against an independent program and against a second run.
  row "card held by an independent program: refused, the check names it"
  step "card_words $WORDS_A && hold_card_lock"
  local holder
  holder=$(sed -n 's/^holder pid \([0-9]*\)$/\1/p' <<<"$STEP_OUT")
  [[ -n $holder ]] || bad "the lock holder did not start"
  local words
  words=$(card_regs)
  step "settings 5 2 && real real root 1 && trace trace root 1 && check check root && check member member"
  want_rc real 1; want_quiet real
  want_rc check 1; want_text check "pid $holder \\(bed-lock-holder\\)"
  want_rc member 1; want_text member "held"
  want_words "real card (monitor)" "$words" "$(card_regs)"
  end_row
  row "the independent program ends: switches"
  step "release_card_lock"
  end_row
  switch_row root on 8 1 $WORDS_A
  row "two runs at once: the second is refused"
  step "card_words $WORDS_A && hold_card_through_layer"
  words=$(card_regs)
  step "settings 5 2 && real real root 1 && release_card_through_layer"
  want_rc real 1; want_quiet real
  want_words "real card (monitor)" "$words" "$(card_regs)"
  end_row

  # Non-root config reads stop at 64 bytes.
  row "uid 65534 in group $GROUP: config past 64 bytes reads all ones, the trace says why"
  step "card_user root root config 0x109e 0x036e 0x40 && card_user member member config 0x109e 0x036e 0x40 && card_user_traced trace member config 0x109e 0x036e 0x40 && card_user low member config 0x109e 0x036e 0x10 && printf '== bar rc=0\n0x%08x\n' 0x\$(od -An -tx4 -j16 -N4 \$DEV/config | tr -d ' ')"
  want_rc member 0; want_text member '^0xffffffff$'
  want_rc root 0; want_no_text root '^0xffffffff$'
  want_text trace 'first 64 bytes'
  want_rc low 0
  [[ $(block low) == "$(block bar)" ]] || bad "config 0x10 as uid 65534 reads $(block low), not the BAR $(block bar)"
  end_row

  # A kernel driver holds the card under strict I/O memory.
  v4l2_rows
  row "bttv unbound again"
  step "unbind_driver \$DEV"
  [[ $STEP_RC -eq 0 ]] || bad "unbind failed"
  end_row
  switch_row root on 0 2 $WORDS_A

  # Memory decoding off, as firmware may leave an unused card.
  row "memory decoding off: refused with the remedy, on virtual cards too (switched off, made so)"
  step "card_words $WORDS_A && settings 5 2"
  words=$(card_regs)
  local remedy
  remedy=$(sed 's/[]\/$*.^[]/\\&/g' <<<"$DECODING_OFF")   # as a regular expression
  step "decoding_off && real real root 1 && trace trace root 1 && check check root && vcard vcard root 1 && decoding_on && \$BIN/muxaphon-vcard create --force --decoding-off /tmp/vcard-off 878 && VCARD=/tmp/vcard-off vcard created-off root 1 && vcard_words"
  [[ $STEP_RC -eq 0 ]] || bad "the command register could not be set"
  want_rc real 1; want_quiet real
  want_reason trace "$remedy"
  want_rc check 1; want_text check "$remedy"
  want_rc vcard 1; want_rc created-off 1
  want_words "real card (monitor)" "$words" "$(card_regs)"
  want_words "virtual card" "$words" "$(vcard_regs)"
  end_row

  # The card bound to uio_pci_generic: the rule grants its node, a member switches.
  row "the card bound to uio_pci_generic: node 0660 $GROUP, the check shows it"
  step "bind_driver uio_pci_generic \$DEV && n=\$(ls \$DEV/uio) && stat -c 'node %a %U:%G' /dev/\$n && echo uio \$n"
  [[ $STEP_RC -eq 0 ]] || bad "uio_pci_generic did not bind"
  local uio
  uio=$(sed -n 's/^uio //p' <<<"$STEP_OUT")
  grep -qx "node 660 root:$GROUP" <<<"$STEP_OUT" || bad "/dev/$uio is not 660 root:$GROUP"
  usable_check member "/dev/$uio"
  end_row
  row "uid 65534 in group $GROUP: the interrupt of the card on uio_pci_generic switches on and off"
  step "card_user irq member enable 0x109e 0x036e"
  want_rc irq 0; want_text irq '^enabled$'; want_text irq '^disabled$'
  end_row
  switch_row member on 1 1 $WORDS_A
  switch_row root on 14 3 $WORDS_B
  row "the card unbound from uio_pci_generic"
  step "unbind_driver \$DEV"
  end_row

  # Interrupts through uio_pci_generic on the edu device, through the card access layer.
  row "edu on uio_pci_generic through the card access layer: enable, 5 raised, 5 handled, disable"
  step "bind_driver uio_pci_generic /sys/bus/pci/devices/\$EDU && card_user irq root interrupts 0x1234 0x11e8 5; interrupt_state \$EDU"
  want_rc irq 0
  want_text irq '^enabled$'; want_text irq '^raised 5 handled 5 '; want_text irq '^disabled$'
  want_no_text kernel 'nobody cared'   # a line left asserted, or unmasked the wrong way
  end_row
  power_off
}

# --- boot 2: iomem=relaxed: bttv bound, and the card still takes the V4L2 route ----------------
boot_relaxed() {
  boot relaxed iomem=relaxed "start_udev $RULES >/dev/null && bttv_card 10 >/dev/null"
  # The mapping would be allowed, but bttv rewrites the pins on every open: the V4L2 route.
  NODE_INPUT=0
  route_row root on 1
  route_row root mute
  row "iomem=relaxed with bttv bound: the check calls it usable on the V4L2 route"
  usable_check root "route: V4L2, through /dev/video[0-9]+"
  end_row
  vivid_rows
  power_off
}

# --- boot 3: lockdown=integrity -------------------------------------------------------------
boot_lockdown() {
  boot lockdown lockdown=integrity
  refused_row "lockdown=integrity: refused, both say lockdown" root "$LOCKDOWN" "$LOCKDOWN" true
  power_off
}

start=$SECONDS
boot_strict
boot_relaxed
boot_lockdown
say "$PASSED rows passed, ${#FAILED[@]} failed, in $((SECONDS - start)) s (consoles in $BED_OUT/*/console.log)"
if ((${#FAILED[@]})); then
  printf 'bed: failed: %s\n' "${FAILED[@]}"
  exit 1
fi
