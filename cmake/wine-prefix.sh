#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Wine prefix of a win32 build tree, and the wineserver that serves one test run.
#   wine-prefix.sh make PREFIX          make the prefix once (wineboot), if it is not there yet
#   wine-prefix.sh start PREFIX PIDFILE make it, then start a wineserver that stays up (-p)
#                                       until it is stopped, and record its pid
#   wine-prefix.sh stop PREFIX PIDFILE  stop the wineserver recorded in PIDFILE, by its pid
# With MUXAPHON_WINE_LOGPIXELS set, a prefix made here lays windows out for that resolution
# (dots per inch) instead of 96: for the tests of how the dialogs scale, in a prefix of their own.
set -euo pipefail
action=$1
prefix=$2
# The server's desktop draws on the display of the run (cmake/xvfb-display.sh), if it has one.
if [[ -n ${MUXAPHON_DISPLAY_FILE:-} && -s $MUXAPHON_DISPLAY_FILE ]]; then
  DISPLAY=:$(tr -d '[:space:]' <"$MUXAPHON_DISPLAY_FILE")
  export DISPLAY
fi
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

make_prefix() {
  [[ -f $prefix/.muxaphon-ready ]] && return 0
  mkdir -p "$(dirname "$prefix")"
  # One maker at a time: tests of a parallel run may all ask for the prefix at once.
  exec 9>"$prefix.lock"
  flock 9
  if [[ ! -f $prefix/.muxaphon-ready ]]; then
    # No window is shown while the prefix is made (no display needed).
    env -u DISPLAY wineboot -i >/dev/null 2>&1
    # Windows without a window manager: the X11 driver neither waits for one nor decorates.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
    # Wine 8 takes the system's DPI from LogPixels of HKCU\Control Panel\Desktop (the Fonts key
    # of HKLM's current hardware profile only where that is missing).
    if [[ -n ${MUXAPHON_WINE_LOGPIXELS:-} ]]; then
      wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$MUXAPHON_WINE_LOGPIXELS" /f >/dev/null 2>&1
    fi
    # A program that crashes in a test ends with the debugger's report, not a dialog that waits.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # The registry reaches the prefix's files when the server that made it exits.
    wineserver -w
    touch "$prefix/.muxaphon-ready"
  fi
  exec 9>&-
}

case $action in
  make) make_prefix ;;
  start)
    pidfile=$3
    make_prefix
    wineserver -w  # a server left from making the prefix ends first
    # Foreground (-f) so that the pid recorded is the server's own; persistent (-p) so that it
    # stays between the test programs of the run.
    setsid wineserver -f -p </dev/null >/dev/null 2>&1 &
    echo $! >"$pidfile"
    # The prefix's services (winedevice and the rest) start with the first program and inherit
    # its output: started here, they hold /dev/null instead of a test's pipe, which ctest would
    # otherwise wait on until the server ends.
    wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    pidfile=$3
    [[ -s $pidfile ]] || exit 0
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    kill -0 "$pid" 2>/dev/null || exit 0
    # The server of this prefix ends its own programs (the services would outlive a server that
    # is simply killed) and then itself; should it not, it is ended by its pid.
    wineserver -k 2>/dev/null || true
    if kill -0 "$pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
      kill "$pid" 2>/dev/null || true
    fi
    ;;
  *) printf 'wine-prefix.sh: unknown action %s (make, start or stop)\n' "$action" >&2; exit 2 ;;
esac
