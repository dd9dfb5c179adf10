#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Muxaphon's benchmark: how close the batch switch, the dialog's start and register access come
# to the cheapest way of doing the same on this machine. Builds an optimised tree of its own
# (build/bench), runs everything on virtual card trees in a temporary directory (a bare Bt878,
# and the same card among 60 and 100 devices of another maker), prints the table and writes it
# to bench/RESULTS.md.
#   bench/run.sh      ROUNDS=50 RUNS=3 (runs per round and command), WINDOW_RUNS=40,
#                     JOBS=6 (parallel build jobs: the machine may be shared) by default
# Other work on the machine shifts start-up times by several times their size; short rounds that
# alternate the commands spread such bursts over all of them alike.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
rounds=${ROUNDS:-50}
runs=${RUNS:-3}
window_runs=${WINDOW_RUNS:-40}
jobs=${JOBS:-6}
crowd=60       # other devices on a desktop machine's tree
crowd_more=100 # and on a large one: the difference gives the cost of each further device

say() { printf 'bench: %s\n' "$*" >&2; }
die() { printf 'bench: %s\n' "$*" >&2; exit 1; }

install_packages() { scripts/install-packages.sh scripts/debian-packages.txt bench/packages.txt; }

build() {
  say "building an optimised tree in build/bench (Release, -O2)"
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DBUILD_TESTING=OFF -DMUXAPHON_BENCH=ON >/dev/null
  cmake --build build/bench -j "$jobs" >/dev/null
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
met() { awk -v v="$1" -v l="$2" 'BEGIN { print (v != "-" && v + 0 <= l + 0) ? "yes" : "**no**" }'; }
fmt() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%.*f", d, v }'; }
calc() { awk "BEGIN { printf \"%.6g\", $1 }"; }

syscalls() {  # syscalls OUT CMD...: system calls of CMD and its children, summary left in OUT
  local out=$1; shift
  strace -f -c -o "$out" "$@" >/dev/null
  awk '$NF == "total" { print $4 }' "$out"
}
instructions() {  # instructions CMD...: under callgrind, with bench/openat2_shim.c preloaded
  LD_PRELOAD=$bin/libbench-openat2-shim.so valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}
# by_purpose TRACE TREE: the system calls of an strace -f log of muxaphon, one "purpose count"
# line each: start-up and exit (before the first call that names the tree, and the exit), the
# root and the listings of the devices directory, identities (vendor, device), the card's
# description (resource, irq, the region files opened before the lock), registration (lock,
# region files, mappings, the bus error handler, configuration reads), the heap, the settings file.
by_purpose() {
  awk -v tree="$2" -v ini="$XDG_CONFIG_HOME" '
    /\+\+\+ exited/ { next }
    { sub(/^[0-9]+ +/, ""); call = $0; sub(/\(.*/, "", call) }
    function count(c) { n[c]++ }
    function result(line) { sub(/.*= /, "", line); sub(/ .*/, "", line); return line }
    index($0, ini) { count("settings file"); next }
    !started && !index($0, tree) || call == "exit_group" { count("start-up and exit"); next }
    { started = 1 }
    call == "openat" || call == "openat2" {
      c = index($0, "\"" tree "/") || $0 ~ /openat2/ ? "registration" : "other"
      if ($0 ~ /"sys\/bus\/pci\/devices"/ || index($0, "\"" tree "\"")) c = "root and listings"
      else if ($0 ~ /\/(vendor|device)"/) c = "identities"
      else if ($0 ~ /\/(resource|irq)"/ || ($0 ~ /\/resource[0-9]"/ && !locked)) c = "card description"
      if ($0 ~ /\/config"/) locked = 1
      fd[result($0)] = c; count(c); next
    }
    call == "newfstatat" && index($0, "\"" tree "\"") { count("root and listings"); next }
    call == "rt_sigaction" || (call == "mmap" && /MAP_SHARED/) { count("registration"); next }
    call == "brk" || call == "mmap" || call == "munmap" { count("heap"); next }
    { split($0, a, /[(,)]/); count(a[2] in fd ? fd[a[2]] : "other") }
    END {
      split("start-up and exit,root and listings,identities,card description,registration,heap,settings file,other", order, ",")
      for (i = 1; i in order; i++) if (order[i] in n) printf "%s%s %d", (sep++ ? ", " : ""), order[i], n[order[i]]
      print ""
    }
  ' "$1"
}
peak_kib() {  # peak_kib CMD...: maximum resident set of CMD in KiB
  /usr/bin/time -f '%M' -o "$work/time.out" "$@" >/dev/null
  tail -n 1 "$work/time.out"  # a command that ends with non-zero status has a line before
}

# timed NAME TREE CMD...: one round of CMD (RUNS runs after one warm-up) with MUXAPHON_SYSROOT
# set to TREE; the times in seconds are added to $work/t.NAME. A command's exit status is
# checked before it is timed (switches_on); only the start-up row times one that ends with 1.
timed() {
  local name=$1 tree=$2; shift 2
  MUXAPHON_SYSROOT=$tree hyperfine -N -i --style none --warmup 1 --runs "$runs" \
    --export-json "$work/round.json" "$*" >/dev/null 2>"$work/hyperfine.err" ||
    die "hyperfine: $(cat "$work/hyperfine.err")"  # its warnings on outliers are left out
  jq -r '.results[0].times[]' "$work/round.json" >> "$work/t.$name"
}
median_ms() { awk '{ print $1 * 1000 }' "$work/t.$1" | median; }

# --- the trees -------------------------------------------------------------------------------
# add_other_devices TREE COUNT: COUNT devices of another maker (vendor 0x8086, bridges and
# controllers as on a PC) beside the card, with the files a scan or lspci reads.
add_other_devices() {
  local devices=$1/sys/bus/pci/devices count=$2 i dir id
  for ((i = 0; i < count; i++)); do
    dir=$devices/$(printf '0000:%02x:%02x.0' $((i < 32 ? 0 : 1 + i / 32)) $((i % 32)))
    id=$((0x1900 + i))
    mkdir -p "$dir"
    printf '0x8086\n' > "$dir/vendor"
    printf '0x%04x\n' "$id" > "$dir/device"
    printf '0x060000\n' > "$dir/class"
    printf '0\n' > "$dir/irq"
    { printf '0x%016x 0x%016x 0x%016x\n' $((0xf0000000 + i * 0x1000)) $((0xf0000fff + i * 0x1000)) $((0x40200))
      for _ in 1 2 3 4 5 6; do printf '0x%016x 0x%016x 0x%016x\n' 0 0 0; done; } > "$dir/resource"
    { printf '\x86\x80'; printf "\\x$(printf %02x $((id & 0xff)))\\x$(printf %02x $((id >> 8)))"
      printf '\x06\x00\x00\x00\x00\x00\x00\x06'; head -c 244 /dev/zero; } > "$dir/config"
  done
}

# The GPIO data register (0x200) of the card at DEVICE_DIR, as 8 hex digits.
gpio_data() { od -An -t x4 -j $((0x200)) -N 4 "$1/resource0" | tr -d ' '; }
# switches_on TREE CMD...: CMD switches the tree's card on (model 0 mutes with 0xBC on its pins,
# mask 0x6F, and switches Tuner on with 0xB8), so the figures measure programs that do their job.
switches_on() {
  local tree=$1; shift
  local card=$tree/sys/bus/pci/devices/$card_name
  MUXAPHON_SYSROOT=$tree "$bin/muxaphon" 0 && [[ $(( 0x$(gpio_data "$card") & 0xFF )) -eq $((0xBC)) ]] ||
    die "muxaphon 0 did not mute the virtual card in $tree; nothing to measure"
  MUXAPHON_SYSROOT=$tree "$@" && [[ $(( 0x$(gpio_data "$card") & 0xFF )) -eq $((0xB8)) ]] ||
    die "$* did not switch the virtual card in $tree on; nothing to measure"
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
  echo "- Kernel: $(uname -sr); compiler: $(c++ --version | head -n1); $(lspci --version)"
  echo "- Load average (1, 5, 15 min) at the start: $load_start; at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- Build: Release, -O2 (build/bench); virtual Bt878 from \`muxaphon-vcard\`, settings file absent (card model 0, Tuner)"
  echo
}

# --- batch switch on the bare card ---------------------------------------------------------
rows=()
details=()
run_bare() {
  local dev=$bare/sys/bus/pci/devices/$card_name
  say "batch, bare card: $rounds rounds of $runs runs each of bench-floor, muxaphon 1 and muxaphon 0, alternating"
  local r
  for ((r = 0; r < rounds; r++)); do
    timed floor "$bare" "$bin/bench-floor" "$dev"
    timed on "$bare" "$bin/muxaphon" 1
    timed mute "$bare" "$bin/muxaphon" 0
    timed start "$none" "$bin/bench-start-floor"
    timed nothing "$none" "$bin/muxaphon" 1
  done
  local n f on mute
  n=$(wc -l < "$work/t.floor")
  f=$(median_ms floor); on=$(median_ms on); mute=$(median_ms mute)
  rows+=("| **Bare virtual Bt878** | | | | | |")
  rows+=("| \`muxaphon 1\`: median wall time, ms ($n runs) | $(fmt "$on" 3) | $(fmt "$f" 3) | $(ratio "$on" "$f") | ≤ 1.15 | $(met "$(ratio "$on" "$f")" 1.15) |")
  rows+=("| \`muxaphon 0\`: median wall time, ms ($n runs) | $(fmt "$mute" 3) | $(fmt "$f" 3) | $(ratio "$mute" "$f") | ≤ 1.15 | $(met "$(ratio "$mute" "$f")" 1.15) |")

  say "batch, bare card: system calls, instructions, peak memory"
  local sf son smute
  sf=$(MUXAPHON_SYSROOT=$bare syscalls "$work/strace.floor" "$bin/bench-floor" "$dev")
  son=$(MUXAPHON_SYSROOT=$bare syscalls "$work/strace.on" "$bin/muxaphon" 1)
  smute=$(MUXAPHON_SYSROOT=$bare syscalls "$work/strace.mute" "$bin/muxaphon" 0)
  rows+=("| \`muxaphon 1\`: system calls | $son | $sf | $(ratio "$son" "$sf") | ≤ 2 | $(met "$(ratio "$son" "$sf")" 2) |")
  rows+=("| \`muxaphon 0\`: system calls | $smute | $sf | $(ratio "$smute" "$sf") | ≤ 2 | $(met "$(ratio "$smute" "$sf")" 2) |")
  local inf inon inmute
  inf=$(MUXAPHON_SYSROOT=$bare instructions "$bin/bench-floor" "$dev")
  inon=$(MUXAPHON_SYSROOT=$bare instructions "$bin/muxaphon" 1)
  inmute=$(MUXAPHON_SYSROOT=$bare instructions "$bin/muxaphon" 0)
  rows+=("| \`muxaphon 1\`: instructions | $inon | $inf | $(ratio "$inon" "$inf") | - | - |")
  rows+=("| \`muxaphon 0\`: instructions | $inmute | $inf | $(ratio "$inmute" "$inf") | - | - |")
  local mf mon mmute
  mf=$(MUXAPHON_SYSROOT=$bare peak_kib "$bin/bench-floor" "$dev")
  mon=$(MUXAPHON_SYSROOT=$bare peak_kib "$bin/muxaphon" 1)
  mmute=$(MUXAPHON_SYSROOT=$bare peak_kib "$bin/muxaphon" 0)
  rows+=("| \`muxaphon 1\`: peak resident memory, KiB | $mon | $mf | $(ratio "$mon" "$mf") | ≤ 4096 KiB | $(met "$mon" 4096) |")
  rows+=("| \`muxaphon 0\`: peak resident memory, KiB | $mmute | $mf | $(ratio "$mmute" "$mf") | ≤ 4096 KiB | $(met "$mmute" 4096) |")

  # Start-up and exit: muxaphon on a tree with no devices directory, where each of the probe's
  # opens fails at once, against a program that only starts and ends.
  local sw nw ss ns is ins
  sw=$(median_ms start); nw=$(median_ms nothing)
  ss=$(syscalls "$work/strace.start" "$bin/bench-start-floor")
  ns=$(MUXAPHON_SYSROOT=$none syscalls "$work/strace.nothing" "$bin/muxaphon" 1 || true)
  is=$(instructions "$bin/bench-start-floor")
  ins=$(MUXAPHON_SYSROOT=$none instructions "$bin/muxaphon" 1 || true)
  rows+=("| **Start-up and exit**: \`muxaphon 1\` with nothing to probe (no devices directory) against a C program that only starts and ends | | | | | |")
  rows+=("| start-up and exit: median wall time, ms | $(fmt "$nw" 3) | $(fmt "$sw" 3) | $(ratio "$nw" "$sw") | - | - |")
  rows+=("| start-up and exit: system calls | $ns | $ss | $(ratio "$ns" "$ss") | - | - |")
  rows+=("| start-up and exit: instructions | $ins | $is | $(ratio "$ins" "$is") | - | - |")

  # Where the calls go, by what they are for.
  MUXAPHON_SYSROOT=$bare strace -f -o "$work/trace.on" "$bin/muxaphon" 1
  local split
  split=$(by_purpose "$work/trace.on" "$bare")
  bare_split=$split
  details+=("### System calls of \`muxaphon 1\` on the bare card" "" "By purpose: $split." "" '```' "$(cat "$work/strace.on")" '```' "")
  details+=("### System calls of the floor" "" '```' "$(cat "$work/strace.floor")" '```' "")
  details+=("### Shared libraries of the batch binary (ldd)" "" '```' "$(ldd "$bin/muxaphon" | sed 's/ (0x[0-9a-f]*)//')" '```' "")
}

# --- batch switch on crowded trees ---------------------------------------------------------
run_crowded() {
  say "batch, $crowd and $crowd_more other devices: $rounds rounds of the scanning floor, muxaphon 1 and lspci, alternating"
  local r t
  for ((r = 0; r < rounds; r++)); do
    for t in $crowd $crowd_more; do
      timed "scan.$t" "${crowded[$t]}" "$bin/bench-scan-floor" "${crowded[$t]}"
      timed "on.$t" "${crowded[$t]}" "$bin/muxaphon" 1
    done
    timed lspci "${crowded[$crowd]}" lspci -A linux-sysfs -O "sysfs.path=${crowded[$crowd]}/sys/bus/pci" -d 109e:
  done
  local n=$(( $(wc -l < "$work/t.lspci") ))
  declare -A wall_on wall_scan calls_on calls_scan
  for t in $crowd $crowd_more; do
    wall_on[$t]=$(median_ms "on.$t"); wall_scan[$t]=$(median_ms "scan.$t")
    calls_on[$t]=$(MUXAPHON_SYSROOT=${crowded[$t]} syscalls "$work/strace.on.$t" "$bin/muxaphon" 1)
    calls_scan[$t]=$(syscalls "$work/strace.scan.$t" "$bin/bench-scan-floor" "${crowded[$t]}")
  done
  local on=${wall_on[$crowd]} scan=${wall_scan[$crowd]} son=${calls_on[$crowd]} sscan=${calls_scan[$crowd]}
  rows+=("| **The card among $crowd devices of another maker** | | | | | |")
  rows+=("| \`muxaphon 1\`: median wall time, ms ($n runs; floor: one scan, then the floor's work) | $(fmt "$on" 3) | $(fmt "$scan" 3) | $(ratio "$on" "$scan") | ≤ 1.3 | $(met "$(ratio "$on" "$scan")" 1.3) |")
  rows+=("| \`muxaphon 1\`: system calls | $son | $sscan | $(ratio "$son" "$sscan") | ≤ 1.5 | $(met "$(ratio "$son" "$sscan")" 1.5) |")

  # Reference: what a user runs to find the card. It reads more of each device and the names.
  local lw ls
  lw=$(median_ms lspci)
  ls=$(syscalls "$work/strace.lspci" lspci -A linux-sysfs -O "sysfs.path=${crowded[$crowd]}/sys/bus/pci" -d 109e:)
  rows+=("| reference: \`lspci -d 109e:\` on the same tree, median wall time, ms (muxaphon 1 / lspci) | $(fmt "$on" 3) | $(fmt "$lw" 3) | $(ratio "$on" "$lw") | - | - |")
  rows+=("| reference: \`lspci -d 109e:\`, system calls (muxaphon 1 / lspci) | $son | $ls | $(ratio "$son" "$ls") | - | - |")

  # Each further device: the difference between the two trees, per device; the floor's is one
  # read of the device's identity.
  local more=$((crowd_more - crowd)) dw_on dw_scan dc_on dc_scan
  dw_on=$(calc "(${wall_on[$crowd_more]} - ${wall_on[$crowd]}) * 1000 / $more")
  dw_scan=$(calc "(${wall_scan[$crowd_more]} - ${wall_scan[$crowd]}) * 1000 / $more")
  dc_on=$(calc "(${calls_on[$crowd_more]} - ${calls_on[$crowd]}) / $more")
  dc_scan=$(calc "(${calls_scan[$crowd_more]} - ${calls_scan[$crowd]}) / $more")
  rows+=("| **Each further device** ($crowd to $crowd_more devices; floor: one read of its identity) | | | | | |")
  rows+=("| \`muxaphon 1\` among $crowd_more devices: median wall time, ms; system calls | $(fmt "${wall_on[$crowd_more]}" 3); ${calls_on[$crowd_more]} | $(fmt "${wall_scan[$crowd_more]}" 3); ${calls_scan[$crowd_more]} | $(ratio "${wall_on[$crowd_more]}" "${wall_scan[$crowd_more]}"); $(ratio "${calls_on[$crowd_more]}" "${calls_scan[$crowd_more]}") | - | - |")
  rows+=("| wall time per further device, µs | $(fmt "$dw_on" 1) | $(fmt "$dw_scan" 1) | $(ratio "$dw_on" "$dw_scan") | ≤ 1 | $(met "$(ratio "$dw_on" "$dw_scan")" 1) |")
  rows+=("| system calls per further device | $(fmt "$dc_on" 2) | $(fmt "$dc_scan" 2) | $(ratio "$dc_on" "$dc_scan") | ≤ 1 | $(met "$(ratio "$dc_on" "$dc_scan")" 1) |")

  MUXAPHON_SYSROOT=${crowded[$crowd]} strace -f -o "$work/trace.crowded" "$bin/muxaphon" 1
  crowded_split=$(by_purpose "$work/trace.crowded" "${crowded[$crowd]}")
  details+=("### System calls of \`muxaphon 1\` among $crowd other devices" "" "By purpose: $crowded_split." "" '```' "$(cat "$work/strace.on.$crowd")" '```' "")
  details+=("### System calls of the scanning floor among $crowd other devices" "" '```' "$(cat "$work/strace.scan.$crowd")" '```' "")
}

# --- the dialog ------------------------------------------------------------------------------
# An X server of our own on the first display from :100 on that is free and answers (other
# servers on this machine may hold a display without its lock file). No reset when the last
# client leaves (-noreset), so that the next run never meets a server in the middle of one. A
# plain black root (-br):
# a window not drawn yet reads as one colour.
start_xvfb() {
  [[ -e /tmp/.X11-unix ]] || mkdir -p /tmp/.X11-unix
  local n tries
  for ((n = 100; n < 200; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -br -noreset -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    for ((tries = 0; tries < 100; tries++)); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.05
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  return 1
}

run_dialog() {
  start_xvfb || die "Xvfb did not start on any display from :100 to :199"

  # The update line of the main dialog: 15, 46, 122 x 8 dialog units at base units 6 x 13.
  local title="Muxaphon 3.5" text=23,75,183,13
  rows+=("| **The dialog** (under Xvfb) | | | | | |")
  if ! MUXAPHON_SYSROOT=$bare "$bin/bench-map-wait" "$title" 0 --text "$text" -- "$bin/muxaphon" >/dev/null 2>"$work/dialog.err"; then
    say "dialog: $(cat "$work/dialog.err")"
    rows+=("| dialog: exec to first frame with text, ms | did not start: $(head -n1 "$work/dialog.err") | | | ≤ 1.3 | **no** |")
    return
  fi
  say "dialog: $window_runs runs each of the bare FLTK window (three ways) and the dialog, alternating"
  local i kind
  for kind in bare dialog default fonts; do : > "$work/w.$kind"; done
  for ((i = 0; i < window_runs; i++)); do
    "$bin/bench-map-wait" "$title" 300 --text "$text" -- "$bin/bench-bare-window" "$title" >> "$work/w.bare"
    MUXAPHON_SYSROOT=$bare "$bin/bench-map-wait" "$title" 300 --text "$text" -- "$bin/muxaphon" >> "$work/w.dialog"
    "$bin/bench-map-wait" "$title" 300 --text "$text" -- "$bin/bench-bare-window" --fltk-default "$title" >> "$work/w.default"
    "$bin/bench-map-wait" "$title" 300 --text "$text" -- "$bin/bench-bare-window" --fonts-first "$title" >> "$work/w.fonts"
  done
  col() { cut -d' ' -f"$2" "$work/w.$1" | median; }
  drawn_after_map() { awk '{ print $5 - $1 }' "$work/w.$1" | median; }
  empties() { awk '{ n += $4 } END { print n + 0 }' "$work/w.$1"; }
  local tb td xb xd xf xs mb md eb ed es
  tb=$(col bare 1); td=$(col dialog 1)
  xb=$(col bare 3); xd=$(col dialog 3); xf=$(col default 3); xs=$(col fonts 3)
  mb=$(col bare 2); md=$(col dialog 2)
  eb=$(empties bare); ed=$(empties dialog); es=$(empties fonts)
  rows+=("| dialog: exec to first frame with text, median ms ($window_runs runs) | $(fmt "$xd" 2) | $(fmt "$xb" 2) | $(ratio "$xd" "$xb") | ≤ 1.3 | $(met "$(ratio "$xd" "$xb")" 1.3) |")
  rows+=("| dialog: runs whose first frame was empty | $ed of $window_runs | $eb of $window_runs | - | 0 | $(met "$ed" 0) |")
  rows+=("| dialog: exec to window mapped, median ms | $(fmt "$td" 2) | $(fmt "$tb" 2) | $(ratio "$td" "$tb") | - | - |")
  local gd gb gs
  gd=$(drawn_after_map dialog); gb=$(drawn_after_map bare); gs=$(drawn_after_map fonts)
  rows+=("| dialog: window mapped to first drawn, median ms (floor: the bare window with its font loaded before the map) | $(fmt "$gd" 2) | $(fmt "$gs" 2) | $(ratio "$gd" "$gs") | - | - |")
  rows+=("| (the bare window loading its font as it first draws: mapped to first drawn, ms) | | $(fmt "$gb" 2) | | - | - |")
  # A window mapped before its fonts are loaded stays blank for as long as loading them takes,
  # even where that is shorter than a refresh and so not counted as an empty first frame.
  if awk -v d="$gd" -v s="$gs" -v b="$gb" 'BEGIN { exit !(d - s > (b - s) / 2) }'; then
    dialog_note="The dialog is first drawn $(fmt "$gd" 1) ms after its map, as late as a window that loads its font as it first draws ($(fmt "$gb" 1) ms), not as soon as one whose font is loaded before the map ($(fmt "$gs" 1) ms): it still maps its window before its fonts are loaded, and shows an empty window for that long."
  else
    dialog_note="The dialog is first drawn $(fmt "$gd" 1) ms after its map, close to a window whose font is loaded before the map ($(fmt "$gs" 1) ms; one that loads its font as it first draws: $(fmt "$gb" 1) ms): its fonts are loaded before the map."
  fi
  rows+=("| (the bare window with its font loaded before the map: exec to text, ms; empty first frames) | | $(fmt "$xs" 2); $es of $window_runs | | - | - |")
  rows+=("| (the bare window opening the display FLTK's own way: exec to text, ms) | | $(fmt "$xf" 2) | | - | - |")
  rows+=("| dialog: peak resident memory while open, KiB | $md | $mb | $(ratio "$md" "$mb") | ≤ 16384 KiB | $(met "$md" 16384) |")
}

# --- odd settings files ------------------------------------------------------------------------
# muxaphon 1 on the bare card with a settings file of 10 MB that holds nothing a read wants (NUL
# bytes, line ends), one of 10 MB of the shortest key lines, and a sparse one of 1 GiB, which is
# past the limit of 16 MiB and refused unread; the floor is the same run with no settings file.
run_settings() {
  local file=$XDG_CONFIG_HOME/muxaphon/mx.ini kind r t m base size
  mkdir -p "$(dirname "$file")"
  rows+=("| **Odd settings files**: \`muxaphon 1\` with a large mx.ini (floor: no mx.ini) | | | | | |")
  base=$(MUXAPHON_SYSROOT=$bare peak_kib "$bin/muxaphon" 1)
  for kind in nul lf keys sparse; do
    rm -f "$file"
    case $kind in
      nul) head -c 10000000 /dev/zero > "$file" ;;
      lf) head -c 10000000 /dev/zero | tr '\0' '\n' > "$file" ;;
      keys) head -c 10000000 < <(yes 'k=') > "$file" ;;  # yes ends on SIGPIPE: no pipeline
      sparse) truncate -s 1G "$file" ;;
    esac
    say "settings: $kind, $rounds rounds of muxaphon 1"
    rm -f "$work/t.s.$kind" "$work/t.s.none"
    for ((r = 0; r < 5; r++)); do
      timed "s.$kind" "$bare" "$bin/muxaphon" 1
      mv "$file" "$file.away"; timed s.none "$bare" "$bin/muxaphon" 1; mv "$file.away" "$file"
    done
    t=$(median_ms "s.$kind")
    m=$(MUXAPHON_SYSROOT=$bare peak_kib "$bin/muxaphon" 1 || true)
    size=$(( $(stat -c %s "$file") / 1024 ))
    case $kind in
      nul) what="10 MB of NUL bytes" ;;
      lf) what="10 MB of line ends" ;;
      keys) what="10 MB of lines \`k=\`" ;;
      sparse) what="a sparse 1 GiB (refused: exit 1)" ;;
    esac
    rows+=("| $what: median wall time, ms | $(fmt "$t" 2) | $(fmt "$(median_ms s.none)" 2) | $(ratio "$t" "$(median_ms s.none)") | - | - |")
    if [[ $kind == sparse ]]; then
      rows+=("| $what: peak resident memory, KiB | $m | $base | $(ratio "$m" "$base") | ≤ 4096 KiB | $(met "$m" 4096) |")
    else
      rows+=("| $what: peak resident memory beyond the floor, KiB (file: $size KiB) | $((m - base)) | $size | $(ratio $((m - base)) "$size") | ≤ 5 | $(met "$(ratio $((m - base)) "$size")" 5) |")
    fi
  done
  rm -f "$file"
}

# --- register access -------------------------------------------------------------------------
run_registers() {
  rows+=("| **Register access** on a memory space | | | | | |")
  if [[ ! -x $bin/bench-register-access ]]; then
    rows+=("| register access: driver calls, 1,000 reads + 1,000 writes | not built | | | 0 | **no** |")
    return
  fi
  say "registers: driver and system calls of 1,000 BTDRV_ReadDword and 1,000 BTDRV_WriteDword"
  MUXAPHON_SYSROOT=$bare strace -f -o "$work/strace.regs" "$bin/bench-register-access" --count > "$work/regs.out"
  local calls sys
  calls=$(awk '$1 == "driver_calls" { print $2 }' "$work/regs.out")
  sys=$(awk '/"bench-begin"/ { on = 1; next } /"bench-end"/ { on = 0 } on { n++ } END { print n + 0 }' "$work/strace.regs")
  rows+=("| register access: driver calls, 1,000 reads + 1,000 writes | $calls | 0 | - | 0 | $(met "$calls" 0) |")
  rows+=("| register access: system calls, 1,000 reads + 1,000 writes | $sys | 0 | - | 0 | $(met "$sys" 0) |")

  say "registers: time per access (Google Benchmark)"
  MUXAPHON_SYSROOT=$bare "$bin/bench-register-access" --benchmark_format=csv --benchmark_min_time=0.2 2>/dev/null > "$work/regs.csv"
  local read load write store
  read=$(awk -F, '$1 == "\"BM_ReadDword\"" { print $4 }' "$work/regs.csv")
  load=$(awk -F, '$1 == "\"BM_PlainLoad\"" { print $4 }' "$work/regs.csv")
  write=$(awk -F, '$1 == "\"BM_WriteDword\"" { print $4 }' "$work/regs.csv")
  store=$(awk -F, '$1 == "\"BM_PlainStore\"" { print $4 }' "$work/regs.csv")
  rows+=("| \`BTDRV_ReadDword\` on memory, ns per access (floor: a plain load) | $(fmt "$read" 2) | $(fmt "$load" 2) | $(ratio "$read" "$load") | - | - |")
  rows+=("| \`BTDRV_WriteDword\` on memory, ns per access (floor: a plain store) | $(fmt "$write" 2) | $(fmt "$store" 2) | $(ratio "$write" "$store") | - | - |")
}

# --- main ----------------------------------------------------------------------------------------
install_packages
build
[[ -x $bin/muxaphon && -x $bin/muxaphon-vcard ]] || die "build/bench has no muxaphon or muxaphon-vcard"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d "${TMPDIR:-/tmp}/muxaphon-bench.XXXXXX")

bare=$work/bare
"$bin/muxaphon-vcard" create "$bare" 878 >/dev/null
none=$work/none
mkdir -p "$none"
card_name=$(basename "$(ls -d "$bare"/sys/bus/pci/devices/*)")
declare -A crowded
for t in $crowd $crowd_more; do
  crowded[$t]=$work/crowded$t
  cp -a "$bare" "${crowded[$t]}"
  add_other_devices "${crowded[$t]}" "$t"
done
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
unset DISPLAY MUXAPHON_SYSROOT MUXAPHON_DEBUG

switches_on "$bare" "$bin/muxaphon" 1
switches_on "$bare" "$bin/bench-floor" "$bare/sys/bus/pci/devices/$card_name"
for t in $crowd $crowd_more; do
  switches_on "${crowded[$t]}" "$bin/muxaphon" 1
  switches_on "${crowded[$t]}" "$bin/bench-scan-floor" "${crowded[$t]}"
done
lspci -A linux-sysfs -O "sysfs.path=${crowded[$crowd]}/sys/bus/pci" -d 109e: | grep -q . ||
  die "lspci does not find the card in ${crowded[$crowd]}"

bare_split=""
crowded_split=""
dialog_note=""
notes=$(cat "$root/bench/NOTES.md" 2>/dev/null || true)  # why a goal is not met, and what it would take
run_bare
run_crowded
run_settings
run_registers
run_dialog

{
  machine_header
  echo "| measure | muxaphon | floor | ratio | goal | met |"
  echo "|---|---:|---:|---:|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "Floors: \`bench-floor\` (bench/floor.c) opens the card's resource0 for reading and writing,"
  echo "takes the card's lock on it (an open-file-description write lock on byte 0), maps it and does"
  echo "the six register accesses of \`muxaphon 1\`. \`bench-scan-floor\` (bench/scan_floor.c)"
  echo "first lists the devices directory once and reads each device's vendor, and the device id of"
  echo "the Bt848 family's devices, then does the same. \`lspci -d 109e:\` (pciutils, \`-A linux-sysfs"
  echo "-O sysfs.path=TREE/sys/bus/pci\`) is what a user runs to find the card; it reads more of each"
  echo "device and the names, so it is shown for reference, with no goal. \`bench-bare-window\`"
  echo "(bench/bare_window.cpp) opens one FLTK window of the dialog's client size, 323 x 267 pixels,"
  echo "on a display connection it opens itself, as the program's window layer does, and draws the"
  echo "update line there the way the layer draws a static control (DejaVu Sans 10 px); FLTK loads"
  echo "the font when it first draws, after the map. With \`--fonts-first\` it loads the font before"
  echo "it maps the window, as the dialog is to do: the time from the map to its first drawing is"
  echo "then the time a ready window takes to draw."
  echo
  echo "Wall times come from hyperfine (-N, no shell), in rounds that alternate the commands. The"
  echo "window times come from the X server (bench/map_wait.c): MapNotify for the map; for the text,"
  echo "the pixels of the update line's rectangle (23, 75, 183 x 13), read until they are no longer all"
  echo "one colour. A run's first frame counts as empty when the window's first drawing after the map"
  echo "shows no text there, or nothing is drawn for a whole 60 Hz refresh (16.7 ms) after the map."
  echo "Peak memory is the maximum resident set (/usr/bin/time, or VmHWM of the open window 0.3 s"
  echo "after it mapped)."
  [[ -n $dialog_note ]] && { echo; echo "$dialog_note"; }
  echo
  echo "Where the system calls go: the card probe opens the card access layer four times (Bt848,"
  echo "Bt849, Bt878, Bt879, in that order), and each open has a driver channel of its own whose"
  echo "scan lists the devices directory; the identities of the devices are read once per process"
  echo "(the first scan), and later scans take the first while the directory lists the same entries"
  echo "under the same inodes. The Bt878's open then reads its resource description, which opens"
  echo "resource0; the registration locks and maps that descriptor, reads the command register"
  echo "through config opened for it, and the card's configuration read goes through that config"
  echo "descriptor too. By purpose, on the bare card:"
  echo "$bare_split; among $crowd other devices: $crowded_split."
  echo
  [[ -n $notes ]] && { echo "$notes"; echo; }
  printf '%s\n' "## Details" "" "${details[@]}"
} > "$work/RESULTS.md"
cp "$work/RESULTS.md" bench/RESULTS.md
cat bench/RESULTS.md
say "written to bench/RESULTS.md"
