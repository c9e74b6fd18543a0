#!/usr/bin/env bash
# Figures of the release build, each as a ratio against a baseline measured in the same run:
#
#  start-up  wall time from just before `quelmor` is started (fork and exec included) to its first
#            painted frame, the login screen of an enrolled record store, against the same for
#            bench/minimal_window.cpp, a bare Qt Widgets program that shows a 500 x 700 window and
#            paints it once. Both report their first frame the same way (QUELMOR_FIRST_FRAME, see
#            app/host/first_paint_probe.h) on the same Xvfb display; runs alternate between the
#            two. Goal <= 2.0x.
#  memory    VmRSS (and VmHWM, the peak) from /proc of `quelmor` idle on the login screen, and on
#            the home screen after the PIN was typed with xdotool and accepted by the bank, against
#            the minimal window idle after its first frame (goal <= 1.6x), and against the
#            honest floor, bench/tls_floor_window.cpp: the same window after one HTTPS request to
#            the development bank through QtNetwork, idle after the answer (what any Qt program
#            pays once it speaks TLS). Goals: login <= 1.1x, home <= 1.15x that floor. For
#            information also against the text floor: that window drawing the home screen's words.
#  journey   one customer journey against the development bank: login and one OTP through the
#            program's own client code (LoginCubit, AppUpdateCubit reading the auth code,
#            HomeCubit), against curl replaying exactly those two requests (taken from the bank's
#            request log, same plaintexts and bearer). The goal (<= 1.5x) is against the sum of
#            curl's own time_total; the ratio against curl including its process start is shown
#            too. See bench/journey_bench.cpp.
#  wine      the Windows program (build/windows/quelmor, made by scripts/test/windows.sh)
#            under Wine against the minimal window cross-built with the same SDK
#            (build/windows/bench/minimal_window.exe), both started from the same copy of
#            the shipped folder in one Wine prefix (build/bench/wineprefix, kept: its first
#            making takes about 30 s; its wineserver runs through the whole section, so Wine's own
#            start-up is paid once, and one round of each side is run first, not counted). The
#            token is enrolled in that prefix by walking scripts/test/journey/wine.sh against this
#            run's bank. start-up to its first frame (goal <= 1.2x) and VmRSS / VmHWM of the
#            Wine process of each exe idle on its first screen, quelmor.exe's the login screen
#            (goal <= 1.4x). Skipped, saying so, when the Windows program is not built.
#  core, storage, exchange   the existing benchmark programs, which print their own ratios.
#
# Every UI figure is taken RUNS times (default 5; the start-up after one warm-up round each), the
# journey ROUNDS times (default 10, after 2 warm-up rounds); each line gives minimum and median
# of both sides and the ratios of the medians and of the minimums.
#   bash scripts/bench.sh [--runs N] [--rounds N] [--no-build] [--only startup|memory|journey|wine|micro]
# Needs Xvfb, xdotool, imagemagick (import), curl and python3 (scripts/setup.sh installs them), and
# for the Wine figures wine64 and what scripts/test/journey/wine.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=5
rounds=10
build=1
only=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--rounds N] [--no-build] [--only startup|memory|journey|wine|micro]" >&2; exit 2 ;;
  esac
done
wanted() { [[ -z "$only" || "$only" == "$1" ]]; }

out=build/release
if [[ $build == 1 ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${JOBS:-2}" --target quelmor minimal_window tls_floor_window \
    quelmor-devbank \
    enrol_store journey_bench core_bench storage_bench exchange_bench
fi
program=$root/$out/app/host/quelmor
baseline=$root/$out/bench/minimal_window
floor=$root/$out/bench/tls_floor_window

work=$(mktemp -d "${TMPDIR:-/tmp}/quelmor-bench.XXXXXX")
bank_pid=""
xvfb_pid=""
wineserver=""
cleanup() {
  [[ -n "$wineserver" ]] && WINEPREFIX=$wine_prefix "$wineserver" -k 2>/dev/null
  [[ -n "$bank_pid" ]] && kill "$bank_pid" 2>/dev/null && wait "$bank_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The development bank on a free port.
"$out/devbank/quelmor-devbank" --data "$work/bank" --port 0 >"$work/bank.out" 2>"$work/bank.err" &
bank_pid=$!
for _ in $(seq 1 300); do
  grep -q "listening on" "$work/bank.out" 2>/dev/null && break
  kill -0 "$bank_pid" 2>/dev/null || { cat "$work/bank.err" >&2; exit 1; }
  sleep 0.1
done
bank_url=$(grep -o "https://[^ ]*" "$work/bank.out" | head -n 1)
[[ -n "$bank_url" ]] || { echo "bench.sh: the development bank did not start" >&2; exit 1; }

# The program's asset root: its pictures and the bank's assets.
assets=$work/assets
mkdir -p "$assets"
cp -r "$out/app/host/data/." "$assets/"
bash scripts/devbank-install-assets.sh "$work/bank" "$assets" >/dev/null

# A private home (no desktop keyring: the store key's master key stays in a file there) with an
# enrolled token, the one quelmor shows its login screen for.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
unset DBUS_SESSION_BUS_ADDRESS
export QUELMOR_ASSET_DIR=$assets
pin=470815
QT_QPA_PLATFORM=offscreen "$out/bench/enrol_store" "$bank_url" "$work/bank" "$pin" >/dev/null

# Our own Xvfb display.
display=""
for n in $(seq 91 130); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
  if [[ -e /tmp/.X11-unix/X$n ]] && kill -0 "$xvfb_pid" 2>/dev/null; then display=":$n"; break; fi
  xvfb_pid=""
done
[[ -n "$display" ]] || { echo "bench.sh: no free X display for Xvfb" >&2; exit 1; }
export DISPLAY=$display
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

echo "quelmor figures, release build, $(nproc) cores, Xvfb $DISPLAY, $(date -u '+%Y-%m-%d %H:%M UTC')"
mkdir -p build/bench
if wanted startup; then
  python3 bench/ui_bench.py startup --program "$program" --baseline "$baseline" --runs "$runs" \
    --log build/bench/programs.log
fi
if wanted memory; then
  python3 bench/ui_bench.py memory --program "$program" --baseline "$baseline" --floor "$floor" \
    --runs "$runs" \
    --bank-url "$bank_url" --bank-dir "$work/bank" --pin "$pin" --screens build/bench \
    --log build/bench/programs.log
fi
if wanted journey; then
  mkdir -p "$work/journey-home"
  HOME=$work/journey-home XDG_CONFIG_HOME=$work/journey-home/.config \
    XDG_DATA_HOME=$work/journey-home/.local/share QT_QPA_PLATFORM=offscreen \
    "$out/bench/journey_bench" "$bank_url" "$work/bank" "$rounds"
fi
if wanted wine; then
  win_folder=$root/build/windows/quelmor
  win_baseline=$root/build/windows/bench/minimal_window.exe
  wine=$(command -v wine || echo /usr/lib/wine/wine64)
  if [[ ! -x $win_folder/quelmor.exe || ! -f $win_baseline || ! -x $wine ]]; then
    echo "wine figures: SKIPPED (build the Windows program with scripts/test/windows.sh; needs wine64)"
  else
    # The prefix and its user are the journey's: it enrols the token the login screen shows and
    # leaves the shipped folder, with this bank's assets, in the profile.
    wine_prefix=$root/build/bench/wineprefix
    wine_user="Zoë Ünal"
    mkdir -p "$wine_prefix"
    QUELMOR_DEVBANK=$root/$out/devbank/quelmor-devbank bash scripts/test/journey/wine.sh \
      --folder "$win_folder" --prefix "$wine_prefix" --out "$root/build/bench/wine-journey" \
      --trust-tool "$root/build/windows/tests/program/trust_root.exe" \
      --bank-url "$bank_url" --bank-data "$work/bank" >"$work/wine-journey.log" 2>&1 ||
      { cat "$work/wine-journey.log" >&2; exit 1; }
    # The journey's Wine processes are gone before the measured ones start (the box is locked
    # while a copy of the program runs).
    WINEPREFIX=$wine_prefix "$(dirname "$wine")/wineserver" -w
    win_program_dir="$wine_prefix/drive_c/users/$wine_user/Programme für Zoë/quelmor"
    cp "$win_baseline" "$win_program_dir/"
    wineserver=$(dirname "$wine")/wineserver
    WINEPREFIX=$wine_prefix USER=$wine_user LOGNAME=$wine_user WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" "$wineserver" -p
    WINEPREFIX=$wine_prefix USER=$wine_user LOGNAME=$wine_user WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH= \
      python3 bench/ui_bench.py wine --wine "$wine" --program "$win_program_dir/quelmor.exe" \
      --baseline "$win_program_dir/minimal_window.exe" --runs "$runs" --screens build/bench \
      --log build/bench/wine-programs.log
  fi
fi
if wanted micro; then
  # Google Benchmark repeats each case until its timing is stable; each program runs 3 times and
  # every run's summary is shown.
  for i in 1 2 3; do
    echo "--- core (bench/core_bench.cpp), run $i"
    "$out/bench/core_bench" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | grep "^ratio"
  done
  for i in 1 2 3; do
    echo "--- storage (bench/storage_bench.cpp), run $i"
    "$out/bench/storage_bench" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^(updateData|\(bare|open of)"
  done
  echo "--- exchange (bench/exchange_bench.cpp), 20 rounds"
  QT_QPA_PLATFORM=offscreen "$out/bench/exchange_bench" 20 | grep -v "^$"
fi
