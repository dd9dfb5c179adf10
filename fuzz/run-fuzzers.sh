#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target (all at once, SECONDS each, 300 unless given) and the fault tests, then
# writes what this run measured into build/fuzz: figures.md, and reliability.md, a copy of
# docs/reliability.md with its figures section replaced. The tracked document changes only by a
# commit: to keep the figures, copy that file over it and commit it.
#   fuzz/run-fuzzers.sh [SECONDS]
# The targets build in the fuzz preset, the fault tests in the default one. A target that finds a
# fault stops and leaves its input in build/fuzz/work/TARGET/crash-* (or leak-*, timeout-*);
# the script then ends with status 1 and the figures say so. The working corpora in
# build/fuzz/work grow from run to run; the committed seeds in fuzz/corpus stay as they are.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-300}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }
targets=(resources profile btdrv driver)
doc=docs/reliability.md
work=build/fuzz/work
figures=build/fuzz/figures.md
updated_doc=build/fuzz/reliability.md

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

echo "fuzzing ${targets[*]} for $seconds s each"
pids=()
for t in "${targets[@]}"; do
  options=()
  [[ -f fuzz/$t.dict ]] && options+=("-dict=fuzz/$t.dict")
  fuzz/run-target.sh "build/fuzz/bin/fuzz_$t" "fuzz/corpus/$t" "$work/$t" "$seconds" "${options[@]}" >/dev/null &
  pids+=($!)
done
status=0
results=()
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then results+=(clean); else results+=(FAULT); status=1; fi
done

# The fault tests record how many cases they ran (gtest properties "cases").
declare -A cases=()
run_cases() {  # run_cases BINARY FILTER
  local xml
  xml=$(mktemp)
  if ! "build/default/bin/$1" --gtest_filter="$2" --gtest_output="xml:$xml" >/dev/null; then status=1; fi
  while read -r name value; do cases[$name]=$value; done < <(
    grep -o '<property name="[a-z_]*" value="[0-9]*"' "$xml" | sed 's/.*name="\([a-z_]*\)" value="\([0-9]*\)"/\1 \2/')
  rm -f "$xml"
}
run_cases btdrv_tests 'FaultInjection*'
run_cases kernel_tests 'ProfileOddLines*'
[[ -x build/default/bin/e2e_process_fault_tests ]] && run_cases e2e_process_fault_tests '*'

stat_of() {  # stat_of TARGET NAME: a final statistic from the target's log
  sed -n "s/^stat::$2: *//p" "$work/$1/log" | tail -n 1
}

{
  echo "Last run: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD), $seconds s per target,"
  echo "all four at once on $(nproc) processors (clang $(clang-14 -dumpversion), libFuzzer, address and"
  echo "undefined-behaviour sanitizers). Produced by \`fuzz/run-fuzzers.sh $seconds\`."
  echo
  echo "| target | executions | per second | corpus after the run | result |"
  echo "|---|---:|---:|---:|---|"
  for i in "${!targets[@]}"; do
    t=${targets[$i]}
    corpus=$(find "$work/$t/corpus" -type f | wc -l)
    echo "| fuzz_$t | $(stat_of "$t" number_of_executed_units) | $(stat_of "$t" average_exec_per_sec) | $corpus inputs | ${results[$i]} |"
  done
  echo
  echo "| fault test | cases |"
  echo "|---|---:|"
  for name in $(printf '%s\n' "${!cases[@]}" | sort); do
    echo "| ${name//_/ } | ${cases[$name]} |"
  done
} >"$figures"

# The document with everything between the two markers replaced; the rest stays as written.
awk -v figures="$figures" '
  /<!-- figures:begin -->/ { print; while ((getline line < figures) > 0) print line; skip = 1; next }
  /<!-- figures:end -->/ { skip = 0 }
  !skip { print }
' "$doc" >"$updated_doc"
echo "figures written to $figures and into $updated_doc"
echo "to keep them: cp $updated_doc $doc, then commit it"
exit $status
