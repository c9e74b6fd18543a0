#!/usr/bin/env bash
# Runs a Windows test program under Wine on a display of its own: starts Xvfb on a free display
# number, runs "WINE PROGRAM ARGS...", stops Xvfb. Exits 77 (skipped) when Xvfb is not installed.
set -uo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (apt-get install xvfb); Wine needs a display for windows."
  exit 77
fi
wine=$1
shift

# -displayfd lets Xvfb pick a free display number and tell it once it is listening.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
read -r -t 30 display <"$fifo" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"

# A new prefix is made on first use; wineboot first, so the test's own time is not spent on it.
"$wine" wineboot -i >/dev/null 2>&1 || true
source "$(dirname "$0")/../../../scripts/test/journey/lib.sh"
keep_wine_profile_private
"$wine" "$@"
status=$?
"$(dirname "$wine")/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true
exit $status
