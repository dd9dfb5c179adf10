#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An X server of a test run's own, for Windows programs under Wine:
#   xvfb-display.sh start STATE   start Xvfb on a free display; STATE.display holds its number,
#                                 STATE.pid its pid
#   xvfb-display.sh stop STATE    stop that Xvfb, by its pid
set -euo pipefail
action=$1
state=$2
case $action in
  start)
    rm -f "$state.display" "$state.pid"
    # Xvfb names the display it found free on the descriptor -displayfd gives it.
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state.display" </dev/null >/dev/null 2>&1 &
    echo $! >"$state.pid"
    for _ in $(seq 100); do
      [[ -s $state.display ]] && exit 0
      kill -0 "$(cat "$state.pid")" 2>/dev/null || break
      sleep 0.1
    done
    printf 'xvfb-display.sh: Xvfb did not start (is the package xvfb installed?)\n' >&2
    exit 1
    ;;
  stop)
    [[ -s $state.pid ]] || exit 0
    pid=$(cat "$state.pid")
    rm -f "$state.pid" "$state.display"
    kill "$pid" 2>/dev/null || true
    ;;
  *) printf 'xvfb-display.sh: unknown action %s (start or stop)\n' "$action" >&2; exit 2 ;;
esac
