#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program of the win32 build under Wine, in the build tree's own prefix:
#   wine-run.sh PROGRAM.exe [ARGS...]
# The prefix is $MUXAPHON_WINEPREFIX, or wineprefix/ beside the program's bin/ directory; it is
# made on first use (wine-prefix.sh). Wine's own debug output is off, and no prompt to install
# Mono or Gecko appears.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$1
shift
if [[ -z ${MUXAPHON_WINEPREFIX:-} ]]; then
  MUXAPHON_WINEPREFIX=$(cd "$(dirname "$program")/.." && pwd)/wineprefix
fi
"$here/wine-prefix.sh" make "$MUXAPHON_WINEPREFIX"
# A test on an X server of the run's own names it in a file (cmake/xvfb-display.sh).
if [[ -n ${MUXAPHON_DISPLAY_FILE:-} ]]; then
  DISPLAY=:$(tr -d '[:space:]' <"$MUXAPHON_DISPLAY_FILE")
  export DISPLAY
fi
export WINEPREFIX=$MUXAPHON_WINEPREFIX WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$program" "$@"
