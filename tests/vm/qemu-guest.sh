# SPDX-License-Identifier: MIT
# The bed's guest as the host drives it: start QEMU (KVM when it boots within a bounded time,
# else TCG), send it steps, read its memory through the monitor, stop it by its pid.
# Sourced by bed.sh, which sets KERNEL, INITRD, SOURCE_DIR, BUILD_DIR and defines fail.

GUEST_PID="" GUEST_WORK="" GUEST_ACCEL="" GUEST_STEP=0
KVM_WORKS=maybe   # "no" once a KVM guest has failed to come up: later boots go to TCG at once
QMP_IN="" QMP_OUT=""

# The console's last lines, for a failure text.
console_tail() { tail -n "${1:-25}" "$GUEST_WORK/console.log" 2>/dev/null | tr -d '\r'; }

stop_guest() {
  [[ -n $GUEST_PID ]] || return 0
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 "$GUEST_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill "$GUEST_PID" 2>/dev/null || true
  wait "$GUEST_PID" 2>/dev/null || true
  GUEST_PID=""
  [[ -z $QMP_IN ]] || exec {QMP_IN}>&- {QMP_OUT}<&-
  QMP_IN="" QMP_OUT=""
}

# launch ACCEL APPEND: QEMU in the background, its pid in GUEST_PID.
launch() {
  local accel=$1 append=$2
  local -a cpu=()
  [[ $accel == kvm ]] && cpu=(-cpu host)
  rm -f "$GUEST_WORK"/step* "$GUEST_WORK/ready" "$GUEST_WORK/qmp".{in,out}
  mkfifo "$GUEST_WORK/qmp.in" "$GUEST_WORK/qmp.out"
  : >"$GUEST_WORK/console.log"
  qemu-system-x86_64 -accel "$accel" "${cpu[@]}" -smp 2 -m 768 -no-reboot \
    -display none -vga none -monitor none -serial "file:$GUEST_WORK/console.log" \
    -kernel "$KERNEL" -initrd "$INITRD" \
    -append "console=ttyS0 panic=-1 loglevel=4 mx.source=$SOURCE_DIR mx.build=$BUILD_DIR mx.work=$GUEST_WORK $append" \
    -virtfs local,path=/usr,mount_tag=usr,security_model=none,readonly=on \
    -virtfs local,path=/etc,mount_tag=etc,security_model=none,readonly=on \
    -virtfs "local,path=$SOURCE_DIR,mount_tag=source,security_model=none,readonly=on" \
    -virtfs "local,path=$BUILD_DIR,mount_tag=build,security_model=none" \
    -device qxl,addr=10.0 -device edu,addr=11.0 \
    -chardev "pipe,id=qmp,path=$GUEST_WORK/qmp" -mon chardev=qmp,mode=control \
    >"$GUEST_WORK/qemu.log" 2>&1 &
  GUEST_PID=$!
}

# await_ready SILENCE TOTAL: waits for the guest's step loop; 0 when it is up, 1 when the console
# stayed silent SILENCE seconds or the guest took TOTAL seconds, 2 when QEMU ended.
await_ready() {
  local silence=$1 total=$2 start=$SECONDS last=$SECONDS size=-1 now
  while [[ ! -e $GUEST_WORK/ready ]]; do
    kill -0 "$GUEST_PID" 2>/dev/null || return 2
    now=$(stat -c %s "$GUEST_WORK/console.log")
    if [[ $now != "$size" ]]; then size=$now last=$SECONDS; fi
    ((SECONDS - last < silence && SECONDS - start < total)) || return 1
    sleep 0.2
  done
}

qmp_send() { printf '%s\n' "$1" >&"$QMP_IN"; }
# The next answer of the monitor (events are skipped).
qmp_answer() {
  local line
  while IFS= read -r -t 20 -u "$QMP_OUT" line; do
    [[ $line == *'"event"'* ]] && continue
    printf '%s\n' "$line"
    return 0
  done
  fail "the QEMU monitor did not answer"
}

# start_guest NAME APPEND: boots a guest with APPEND on its command line, its files in
# BUILD/vm/NAME (console.log stays as the run's record).
start_guest() {
  local name=$1 append=$2 status
  GUEST_WORK=$BED_OUT/$name
  GUEST_STEP=0
  mkdir -p "$GUEST_WORK"
  local start=$SECONDS
  GUEST_ACCEL=tcg
  if [[ -r /dev/kvm && -w /dev/kvm && $KVM_WORKS != no && ${MUXAPHON_VM_ACCEL:-} != tcg ]]; then
    launch kvm "$append"
    status=0
    await_ready 20 120 || status=$?
    if [[ $status -eq 0 ]]; then
      GUEST_ACCEL=kvm KVM_WORKS=yes
    else
      printf 'bed: %s: KVM did not bring the guest up (console silent for 20 s or QEMU ended); trying TCG\n' "$name"
      kill "$GUEST_PID" 2>/dev/null || true
      wait "$GUEST_PID" 2>/dev/null || true
      GUEST_PID="" KVM_WORKS=no
      mv "$GUEST_WORK/console.log" "$GUEST_WORK/console-kvm.log"
    fi
  fi
  if [[ $GUEST_ACCEL == tcg ]]; then
    launch tcg "$append"
    status=0
    await_ready 60 120 || status=$?
    if [[ $status -ne 0 ]]; then
      local qemu_log
      qemu_log=$(tail -5 "$GUEST_WORK/qemu.log")
      stop_guest
      local how="QEMU ended before it"
      [[ $status -eq 2 ]] || how="it took longer than 120 s, or its console stayed silent for 60 s"
      fail "guest $name did not come up under TCG: $how. QEMU said: ${qemu_log:-nothing}
console's last lines ($GUEST_WORK/console.log):
$(console_tail)"
    fi
  fi
  exec {QMP_IN}>"$GUEST_WORK/qmp.in" {QMP_OUT}<"$GUEST_WORK/qmp.out"
  qmp_answer >/dev/null  # the greeting
  qmp_send '{"execute":"qmp_capabilities"}'
  qmp_answer >/dev/null
  printf 'bed: %s: guest up under %s in %d s (kernel %s)\n' "$name" "$GUEST_ACCEL" "$((SECONDS - start))" \
    "$(cat "$GUEST_WORK/ready")"
}

# step SCRIPT: runs SCRIPT in the guest as root; STEP_RC and STEP_OUT hold how it ended.
step() {
  GUEST_STEP=$((GUEST_STEP + 1))
  local base=$GUEST_WORK/step$GUEST_STEP start=$SECONDS
  printf '%s\n' "$1" >"$base.sh"
  : >"$base.go"
  while [[ ! -e $base.rc ]]; do
    kill -0 "$GUEST_PID" 2>/dev/null || fail "the guest ended during step $GUEST_STEP:
$1
console's last lines:
$(console_tail)"
    ((SECONDS - start < 90)) || fail "step $GUEST_STEP took more than 90 s:
$1
console's last lines:
$(console_tail)"
    sleep 0.05
  done
  STEP_RC=$(cat "$base.rc")
  STEP_OUT=$(cat "$base.out")
}

# read_words ADDRESS OFFSET...: the 32-bit words at physical ADDRESS+OFFSET, read by the QEMU
# monitor (no code of the program involved), as 0x%08x each on one line.
read_words() {
  local base=$1 off answer word words=()
  shift
  for off in "$@"; do
    qmp_send "$(printf '{"execute":"human-monitor-command","arguments":{"command-line":"xp /1wx 0x%x"}}' $((base + off)))"
    answer=$(qmp_answer)
    word=$(sed -n 's/.*: \(0x[0-9a-f]\{8\}\).*/\1/p' <<<"$answer")
    [[ -n $word ]] || fail "the monitor's xp gave no word: $answer"
    words+=("$word")
  done
  printf '%s\n' "${words[*]}"
}

# power_off: the guest powers itself off; QEMU is stopped by its pid if it does not end.
power_off() {
  GUEST_STEP=$((GUEST_STEP + 1))
  printf 'sync; poweroff -f\n' >"$GUEST_WORK/step$GUEST_STEP.sh"
  : >"$GUEST_WORK/step$GUEST_STEP.go"
  stop_guest
}
