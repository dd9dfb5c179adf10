#!/usr/bin/env bash
# Muxaphon's benchmark: how close the batch switch, the dialog's start and register access come
# to the cheapest way of doing the same on this machine. Builds an optimised tree of its own
# (build/bench), runs everything on a virtual Bt878 in a temporary directory, prints the table
# and writes it to bench/RESULTS.md.
#   bench/run.sh      ROUNDS=30 RUNS=2 (runs per round and command), WINDOW_RUNS=30 by default
# Other work on the machine shifts start-up times by several times their size; short rounds that
# alternate the commands spread such bursts over all of them alike.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
rounds=${ROUNDS:-30}
runs=${RUNS:-2}
window_runs=${WINDOW_RUNS:-30}

say() { printf 'bench: %s\n' "$*" >&2; }
die() { printf 'bench: %s\n' "$*" >&2; exit 1; }

install_packages() { scripts/install-packages.sh scripts/debian-packages.txt bench/packages.txt; }

build() {
  say "building an optimised tree in build/bench (Release, -O2)"
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DMUXAPHON_TESTS=OFF -DMUXAPHON_BENCH=ON >/dev/null
  cmake --build build/bench -j "$(nproc)" >/dev/null
}

bin=$root/build/bench/bin
work=""
xvfb_pid=""
cleanup() {
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  [[ -n $work ]] && rm -rf "$work"
}
trap cleanup EXIT

# --- small helpers -------------------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }
# met VALUE LIMIT: "yes" when VALUE <= LIMIT
met() { awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 <= l + 0) ? "yes" : "**no**" }'; }
fmt() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%.*f", d, v }'; }

syscalls() {  # syscalls OUT CMD...: system calls of CMD and its children, summary left in OUT
  local out=$1; shift
  strace -f -c -o "$out" "$@" >/dev/null
  awk '$NF == "total" { print $4 }' "$out"
}
instructions() {  # instructions CMD...
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}
peak_kib() {  # peak_kib CMD...: maximum resident set of CMD in KiB
  /usr/bin/time -f '%M' -o "$work/time.out" "$@" >/dev/null
  cat "$work/time.out"
}

# --- the machine ---------------------------------------------------------------------------
machine_header() {
  local cpu
  cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  [[ -n $cpu ]] || cpu=$(lscpu 2>/dev/null | awk -F': *' '/Model name/ { print $2; exit }')
  echo "# Benchmark results"
  echo
  echo "Written by \`bench/run.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo
  echo "- CPU: ${cpu:-unknown}, $(nproc) cores available"
  echo "- Kernel: $(uname -sr); compiler: $(c++ --version | head -n1)"
  echo "- Load average (1, 5, 15 min) at the start: $load_start; at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- Build: Release, -O2 (build/bench); virtual Bt878 from \`muxaphon-vcard\`, settings file absent (card model 0, Tuner)"
  echo
}

# --- batch switch ---------------------------------------------------------------------------
batch_rows=()
batch_details=()
run_batch() {
  local dev=$1
  say "batch: $rounds rounds of $runs runs each of bench-floor, muxaphon 1 and muxaphon 0, alternating"
  : > "$work/t.floor"; : > "$work/t.on"; : > "$work/t.mute"
  local r
  for ((r = 0; r < rounds; r++)); do
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/round.json" \
      "$bin/bench-floor $dev" "$bin/muxaphon 1" "$bin/muxaphon 0" >/dev/null
    jq -r '.results[0].times[]' "$work/round.json" >> "$work/t.floor"
    jq -r '.results[1].times[]' "$work/round.json" >> "$work/t.on"
    jq -r '.results[2].times[]' "$work/round.json" >> "$work/t.mute"
  done
  say "batch: the same on a tree with $crowd other PCI devices, as a desktop machine has"
  : > "$work/t.crowded"
  for ((r = 0; r < rounds; r++)); do
    MUXAPHON_SYSROOT=$work/crowded hyperfine -N --style none --warmup 1 --runs "$runs" \
      --export-json "$work/round.json" "$bin/muxaphon 1" >/dev/null
    jq -r '.results[0].times[]' "$work/round.json" >> "$work/t.crowded"
  done
  local n f on mute crowded
  n=$(wc -l < "$work/t.floor")
  crowded=$(median < "$work/t.crowded"); crowded=$(awk -v s="$crowded" 'BEGIN { print s * 1000 }')
  f=$(median < "$work/t.floor"); on=$(median < "$work/t.on"); mute=$(median < "$work/t.mute")
  f=$(awk -v s="$f" 'BEGIN { print s * 1000 }'); on=$(awk -v s="$on" 'BEGIN { print s * 1000 }')
  mute=$(awk -v s="$mute" 'BEGIN { print s * 1000 }')
  batch_rows+=("| \`muxaphon 1\`: median wall time, ms ($n runs) | $(fmt "$on" 3) | $(fmt "$f" 3) | $(ratio "$on" "$f") | ≤ 1.5 | $(met "$(ratio "$on" "$f")" 1.5) |")
  batch_rows+=("| \`muxaphon 0\`: median wall time, ms ($n runs) | $(fmt "$mute" 3) | $(fmt "$f" 3) | $(ratio "$mute" "$f") | ≤ 1.5 | $(met "$(ratio "$mute" "$f")" 1.5) |")
  batch_rows+=("| \`muxaphon 1\` among $crowd other PCI devices: median wall time, ms | $(fmt "$crowded" 3) | $(fmt "$f" 3) | $(ratio "$crowded" "$f") | ≤ 1.5 | $(met "$(ratio "$crowded" "$f")" 1.5) |")

  say "batch: system calls (strace -c -f)"
  local sf son smute
  sf=$(syscalls "$work/strace.floor" "$bin/bench-floor" "$dev")
  son=$(syscalls "$work/strace.on" "$bin/muxaphon" 1)
  smute=$(syscalls "$work/strace.mute" "$bin/muxaphon" 0)
  batch_rows+=("| \`muxaphon 1\`: system calls | $son | $sf | $(ratio "$son" "$sf") | ≤ 2 | $(met "$(ratio "$son" "$sf")" 2) |")
  batch_rows+=("| \`muxaphon 0\`: system calls | $smute | $sf | $(ratio "$smute" "$sf") | ≤ 2 | $(met "$(ratio "$smute" "$sf")" 2) |")
  local scrowd
  scrowd=$(MUXAPHON_SYSROOT=$work/crowded syscalls "$work/strace.crowded" "$bin/muxaphon" 1)
  batch_rows+=("| \`muxaphon 1\` among $crowd other PCI devices: system calls | $scrowd | $sf | $(ratio "$scrowd" "$sf") | ≤ 2 | $(met "$(ratio "$scrowd" "$sf")" 2) |")

  say "batch: instructions (callgrind)"
  local inf inon inmute
  inf=$(instructions "$bin/bench-floor" "$dev")
  inon=$(instructions "$bin/muxaphon" 1)
  inmute=$(instructions "$bin/muxaphon" 0)
  batch_rows+=("| \`muxaphon 1\`: instructions | $inon | $inf | $(ratio "$inon" "$inf") | - | - |")
  batch_rows+=("| \`muxaphon 0\`: instructions | $inmute | $inf | $(ratio "$inmute" "$inf") | - | - |")

  say "batch: peak memory"
  local mf mon mmute
  mf=$(peak_kib "$bin/bench-floor" "$dev")
  mon=$(peak_kib "$bin/muxaphon" 1)
  mmute=$(peak_kib "$bin/muxaphon" 0)
  batch_rows+=("| \`muxaphon 1\`: peak resident memory, KiB | $mon | $mf | $(ratio "$mon" "$mf") | ≤ 4096 KiB | $(met "$mon" 4096) |")
  batch_rows+=("| \`muxaphon 0\`: peak resident memory, KiB | $mmute | $mf | $(ratio "$mmute" "$mf") | ≤ 4096 KiB | $(met "$mmute" 4096) |")

  # Where the calls go: muxaphon probes the card first, then reads its settings, then ends. So
  # the calls from the first that names the tree to the first that names the settings file are
  # the driver service's.
  strace -f -o "$work/trace.on" "$bin/muxaphon" 1
  local split
  split=$(awk -v tree="$MUXAPHON_SYSROOT" -v ini="$XDG_CONFIG_HOME" '
    /\+\+\+ exited/ { next }
    index($0, ini) { settings++; phase = 2; next }
    phase == 0 && index($0, tree) { phase = 1 }
    phase == 1 { driver++; next }
    { other++ }
    END { printf "start-up and exit %d, driver service %d, settings file %d", other, driver, settings }
  ' "$work/trace.on")
  batch_details+=("### System calls of \`muxaphon 1\`" "" "By purpose: $split." "" '```' "$(cat "$work/strace.on")" '```' "")
  batch_details+=("### System calls of the floor" "" '```' "$(cat "$work/strace.floor")" '```' "")
  batch_details+=("### Shared libraries of the batch binary (ldd)" "" '```' "$(ldd "$bin/muxaphon" | sed 's/ (0x[0-9a-f]*)//')" '```' "")
}

# --- the dialog ------------------------------------------------------------------------------
dialog_rows=()
run_dialog() {
  [[ -e /tmp/.X11-unix ]] || mkdir -p /tmp/.X11-unix
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  local tries=0
  while [[ ! -s $work/display && $tries -lt 100 ]]; do sleep 0.05; tries=$((tries + 1)); done
  [[ -s $work/display ]] || die "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"

  local title="Muxaphon 3.5"
  if ! "$bin/bench-map-wait" "$title" 0 -- "$bin/muxaphon" >/dev/null 2>"$work/dialog.err"; then
    say "dialog: $(cat "$work/dialog.err")"
    dialog_rows+=("| dialog: exec to window mapped, ms | not yet built | | | ≤ 1.3 | - |")
    dialog_rows+=("| dialog: peak resident memory, KiB | not yet built | | | ≤ 16384 KiB | - |")
    return
  fi
  say "dialog: $window_runs runs each of the bare FLTK window and the dialog, alternating"
  : > "$work/w.bare"; : > "$work/w.default"; : > "$work/w.dialog"
  local i
  for ((i = 0; i < window_runs; i++)); do
    "$bin/bench-map-wait" "$title" 300 -- "$bin/bench-bare-window" "$title" >> "$work/w.bare"
    "$bin/bench-map-wait" "$title" 300 -- "$bin/muxaphon" >> "$work/w.dialog"
    "$bin/bench-map-wait" "$title" 300 -- "$bin/bench-bare-window" --fltk-default "$title" >> "$work/w.default"
  done
  local tb td tf mb md
  tb=$(cut -d' ' -f1 "$work/w.bare" | median); td=$(cut -d' ' -f1 "$work/w.dialog" | median)
  tf=$(cut -d' ' -f1 "$work/w.default" | median)
  mb=$(cut -d' ' -f2 "$work/w.bare" | median); md=$(cut -d' ' -f2 "$work/w.dialog" | median)
  dialog_rows+=("| dialog: exec to window mapped, median ms ($window_runs runs) | $(fmt "$td" 2) | $(fmt "$tb" 2) | $(ratio "$td" "$tb") | ≤ 1.3 | $(met "$(ratio "$td" "$tb")" 1.3) |")
  dialog_rows+=("| (the bare window opening the display FLTK's own way, ms) | | $(fmt "$tf" 2) | | - | - |")
  dialog_rows+=("| dialog: peak resident memory while open, KiB | $md | $mb | $(ratio "$md" "$mb") | ≤ 16384 KiB | $(met "$md" 16384) |")
}

# --- register access -------------------------------------------------------------------------
register_rows=()
run_registers() {
  if [[ ! -x $bin/bench-register-access ]]; then
    register_rows+=("| register access: driver calls, 1,000 reads + 1,000 writes | not yet built | | | 0 | - |")
    return
  fi
  say "registers: driver and system calls of 1,000 BTDRV_ReadDword and 1,000 BTDRV_WriteDword"
  strace -f -o "$work/strace.regs" "$bin/bench-register-access" --count > "$work/regs.out"
  local calls sys
  calls=$(awk '$1 == "driver_calls" { print $2 }' "$work/regs.out")
  sys=$(awk '/"bench-begin"/ { on = 1; next } /"bench-end"/ { on = 0 } on { n++ } END { print n + 0 }' "$work/strace.regs")
  register_rows+=("| register access: driver calls, 1,000 reads + 1,000 writes | $calls | 0 | - | 0 | $(met "$calls" 0) |")
  register_rows+=("| register access: system calls, 1,000 reads + 1,000 writes | $sys | 0 | - | 0 | $(met "$sys" 0) |")

  say "registers: time per access (Google Benchmark)"
  "$bin/bench-register-access" --benchmark_format=csv --benchmark_min_time=0.2 2>/dev/null > "$work/regs.csv"
  local read load write store
  read=$(awk -F, '$1 == "\"BM_ReadDword\"" { print $4 }' "$work/regs.csv")
  load=$(awk -F, '$1 == "\"BM_PlainLoad\"" { print $4 }' "$work/regs.csv")
  write=$(awk -F, '$1 == "\"BM_WriteDword\"" { print $4 }' "$work/regs.csv")
  store=$(awk -F, '$1 == "\"BM_PlainStore\"" { print $4 }' "$work/regs.csv")
  register_rows+=("| \`BTDRV_ReadDword\` on memory, ns per access (floor: a plain load) | $(fmt "$read" 2) | $(fmt "$load" 2) | $(ratio "$read" "$load") | - | - |")
  register_rows+=("| \`BTDRV_WriteDword\` on memory, ns per access (floor: a plain store) | $(fmt "$write" 2) | $(fmt "$store" 2) | $(ratio "$write" "$store") | - | - |")
}

# --- main ----------------------------------------------------------------------------------------
install_packages
build
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d "${TMPDIR:-/tmp}/muxaphon-bench.XXXXXX")

have_batch=no
crowd=30
if [[ -x $bin/muxaphon && -x $bin/muxaphon-vcard ]]; then
  "$bin/muxaphon-vcard" create "$work/sysroot" 878 >/dev/null
  # The same card among the bridges and controllers of another maker that a PC has: the scan
  # reads each one's identity.
  cp -a "$work/sysroot" "$work/crowded"
  for ((i = 0; i < crowd; i++)); do
    other=$work/crowded/sys/bus/pci/devices/$(printf '0000:%02x:%02x.%x' $((i % 2 * 2)) $((i / 8)) $((i % 8)))
    mkdir -p "$other"
    printf '0x8086\n' > "$other/vendor"
    printf '0x%04x\n' $((0x1900 + i)) > "$other/device"
  done
  have_batch=yes
fi
export MUXAPHON_SYSROOT=$work/sysroot XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
unset DISPLAY

# The GPIO data register (0x200) of the card at DEVICE_DIR, as 8 hex digits.
gpio_data() { od -An -t x4 -j $((0x200)) -N 4 "$1/resource0" | tr -d ' '; }

if [[ $have_batch == yes ]]; then
  devices=("$work"/sysroot/sys/bus/pci/devices/*)
  # Make sure the figures measure a program that does its job: model 0 mutes with 0xBC on its
  # pins (mask 0x6F) and switches Tuner on with 0xB8.
  "$bin/muxaphon" 0 && [[ $(( 0x$(gpio_data "${devices[0]}") & 0xFF )) -eq $((0xBC)) ]] ||
    die "muxaphon 0 did not mute the virtual card; nothing to measure"
  "$bin/muxaphon" 1 && [[ $(( 0x$(gpio_data "${devices[0]}") & 0xFF )) -eq $((0xB8)) ]] ||
    die "muxaphon 1 did not switch the virtual card on; nothing to measure"
  run_batch "${devices[0]}"
  run_registers
  run_dialog
else
  batch_rows+=("| \`muxaphon 1\`, \`muxaphon 0\` | not yet built | | | | - |")
  register_rows+=("| register access | not yet built (needs the driver service and the virtual card) | | | 0 | - |")
  dialog_rows+=("| dialog | not yet built | | | | - |")
fi

{
  machine_header
  echo "| measure | muxaphon | floor | ratio | goal | met |"
  echo "|---|---:|---:|---:|---|---|"
  printf '%s\n' "${batch_rows[@]}" "${dialog_rows[@]}" "${register_rows[@]}"
  echo
  echo "Floors: \`bench-floor\` (bench/floor.c) opens the card's config file, takes the same exclusive"
  echo "flock, maps resource0 and does the six register accesses of \`muxaphon 1\`; \`bench-bare-window\`"
  echo "(bench/bare_window.cpp) opens one FLTK window of the dialog's client size, 323 x 267 pixels,"
  echo "on a display connection it opens itself, as the program's window layer does (FLTK's own way"
  echo "first sets the locale from the environment, and Xlib then parses the UTF-8 compose table)."
  echo "Wall times come from hyperfine (-N, no shell), in rounds that alternate the commands; the"
  echo "window times from the X server's MapNotify (bench/map_wait.c), since xdotool's --sync polls"
  echo "only every 0.5 s. Peak memory is the maximum resident set (/usr/bin/time, or VmHWM of the"
  echo "open window 0.3 s after it mapped)."
  echo
  echo "Where the system calls go: the card probe opens the card access layer four times (Bt848,"
  echo "Bt849, Bt878, Bt879, in that order), and each open has a driver channel of its own whose"
  echo "scan lists the devices directory and reads the identity of the devices of the vendor; the"
  echo "Bt878's open then reads its resources, registers, locks and maps it, and reads a"
  echo "configuration register. The floor knows the card's directory and does none of that. The"
  echo "tree with $crowd other devices (vendor 0x8086, as on a desktop machine) shows what the"
  echo "scans cost there; the goals are set for the bare virtual card."
  echo
  [[ ${#batch_details[@]} -gt 0 ]] && printf '%s\n' "## Details" "" "${batch_details[@]}"
} > "$work/RESULTS.md"
cp "$work/RESULTS.md" bench/RESULTS.md
cat bench/RESULTS.md
say "written to bench/RESULTS.md"
