#!/usr/bin/env bash
# Runs the engine's X11 test on an Xvfb display of its own (a free display number chosen by
# Xvfb). Exits 77 (skipped) when Xvfb is not installed.
set -uo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (apt-get install xvfb); the engine test needs an X display."
  exit 77
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
read -r -t 30 display <"$fifo" || { echo "Xvfb did not start"; exit 1; }
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
