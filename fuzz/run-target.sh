#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one fuzz target for a bounded time:
#   fuzz/run-target.sh TARGET SEEDS WORKDIR SECONDS [libFuzzer options...]
# New inputs go to WORKDIR/corpus, so the committed seeds stay as they are. A crash, leak or hang
# fails the run and leaves its input in WORKDIR (crash-*, leak-*, timeout-*); the log with the
# final statistics is WORKDIR/log.
set -euo pipefail
[[ $# -ge 4 ]] || { echo "usage: $0 TARGET SEEDS WORKDIR SECONDS [options...]" >&2; exit 2; }
target=$1 seeds=$2 work=$3 seconds=$4
shift 4
mkdir -p "$work/corpus"
set +e
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds" >"$work/log" 2>&1
rc=$?
set -e
# ctest shows this on failure: the fault, or the statistics of a clean run.
tail -n 40 "$work/log"
exit $rc
