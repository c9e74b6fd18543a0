#!/usr/bin/env bash
# Walks a customer's journey through the Windows program under Wine, as a customer's PC runs it:
#   the shipped folder copied alone into a folder with non-ASCII letters, started with nothing
#   else on the DLL path, in a Wine prefix of its own whose user profile (Documents, AppData,
#   the temp folder) also has non-ASCII letters, on an Xvfb display of its own, against the
#   development bank on loopback:
#   landing -> activation (the serial from the clipboard, a code from the bank's portal) -> PIN
#   -> login -> one OTP accepted by the bank's internet-banking check -> minimise and restore
#   (the application pauses: the login screen is back) -> restart -> the login screen shows the
#   same serial number (the DPAPI-protected key file and the box in the profile) -> close.
# Everything is typed and clicked with X input events (xdotool); screens are recognised by
# pixels and by what the bank saw (Wine has no accessibility bus).
#
#   bash scripts/wine-journey.sh --folder DIR [--out DIR] [--trust-tool EXE] [--prefix DIR]
#                                [--foreign-pin | --start-only] [--bank-url URL --bank-data DIR]
#
# --folder       the shipped folder (build/windows-program/quelmor)
# --out          where the screenshots go (default docs/screens/windows)
# --trust-tool   trust_root.exe, which adds the bank's CA to the prefix's trusted roots (the plain
#                client of the PIN setup uses the system store); default beside --folder
# --prefix       the Wine prefix to use (kept); default a new one for this run only
# --start-only   only start the program, see its first screen and close it (the folder test)
# --bank-url, --bank-data   a development bank that is already running (its address and its --data
#                folder) instead of a fresh one of this run's own; scripts/bench.sh enrols the
#                token it measures with its own bank this way
# --foreign-pin  the pinned certificate the program ships is another CA's, while the bank's CA is
#                trusted by the prefix: the activation must be refused (nothing reaches the bank)
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail

absolute() { [[ $1 == /* ]] && echo "$1" || echo "$PWD/$1"; }
folder= out_dir= trust_tool= foreign_pin=0 start_only=0 prefix_dir= given_bank_url= bank_data=
while (($#)); do
  case $1 in
    --folder) folder=$(absolute "$2"); shift 2 ;;
    --out) out_dir=$(absolute "$2"); shift 2 ;;
    --trust-tool) trust_tool=$(absolute "$2"); shift 2 ;;
    --prefix) prefix_dir=$(absolute "$2"); shift 2 ;;
    --foreign-pin) foreign_pin=1; shift ;;
    --start-only) start_only=1; shift ;;
    --bank-url) given_bank_url=$2; shift 2 ;;
    --bank-data) bank_data=$(absolute "$2"); shift 2 ;;
    -h|--help) sed -n 2,27p "$0"; exit 0 ;;
    *) echo "wine-journey.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
source scripts/journey-lib.sh
[[ -n $folder ]] || { echo "wine-journey.sh: --folder is required" >&2; exit 2; }
out_dir=${out_dir:-$PWD/docs/screens/windows}
trust_tool=${trust_tool:-$(dirname "$folder")/program-tests/trust_root.exe}
bank=${QUELMOR_DEVBANK:-$PWD/build/default/devbank/quelmor-devbank}
wine=$(command -v wine || echo /usr/lib/wine/wine64)

missing=()
for tool in Xvfb openbox xprop xwininfo xdotool xclip import curl "$wine"; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then echo "SKIPPED: missing ${missing[*]}"; exit 77; fi
for built in "$folder/quelmor.exe" "$bank" "$trust_tool"; do
  [[ -e $built ]] || { echo "wine-journey.sh: $built is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quelmor-wine-journey.XXXXXX")
pids=()
cleanup() {
  local status=$? i
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if ((status != 0)); then
    echo "wine-journey.sh: logs of the failed run:" >&2
    tail -n 20 "$work"/logs/*.log "$work"/logs/*.std* >&2 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
logs=$work/logs
mkdir -p "$logs" "$out_dir"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# A Wine prefix of its own (kept between runs when --prefix names one: making one takes ~30 s),
# for a user whose name, and so whose profile folder, has non-ASCII letters.
export WINEPREFIX=${prefix_dir:-$work/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export USER="Zoë Ünal" LOGNAME="Zoë Ünal"
export WINEPATH=
profile=$WINEPREFIX/drive_c/users/$USER

# The bank, with a fresh data folder, on a free port (unless one was given).
if [[ -n $given_bank_url ]]; then
  [[ -f $bank_data/ca.pem ]] || { echo "wine-journey.sh: --bank-data has no ca.pem" >&2; exit 2; }
  bank_url=$given_bank_url
else
  start_bank "$bank" "$work" "$logs" wine-journey.sh
  bank_data=$work/bank
fi

# A display of its own.
start_display "$work" "$logs" wine-journey.sh
# A window manager, as on a desktop: without one nothing hands the program's window the
# keyboard focus, and Wine's text fields never see the typed keys.
for _ in $(seq 1 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
# Now and then openbox cannot open a display that has just come up: start it again.
managed=0
for _ in 1 2 3 4 5; do
  openbox --sm-disable >>"$logs/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && { managed=1; break; }
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  ((managed)) && break
  sleep 1
done
((managed)) || { echo "wine-journey.sh: the window manager did not start" >&2; exit 1; }

"$wine" wineboot -i >"$logs/wineboot.log" 2>&1 || true
[[ -d $profile ]] || { echo "wine-journey.sh: no profile folder $profile" >&2; exit 1; }
# A previous run's token (the key file in AppData, the box in Documents) is not this run's.
rm -rf "$profile/AppData/Roaming/Norvane" "$profile/Documents/"*quelmor* 2>/dev/null || true
"$wine" "$trust_tool" "Z:$bank_data/ca.pem" >"$logs/trust.log" 2>&1

# The shipped folder, copied alone into the profile under a non-ASCII name, with the bank's
# assets (.env, shared secrets, pinned certificate) in its data folder.
program_dir="$profile/Programme für Zoë/quelmor"
mkdir -p "$(dirname "$program_dir")"
rm -rf "$program_dir"
cp -r "$folder" "$program_dir"
bash scripts/devbank-install-assets.sh "$bank_data" "$program_dir/data/resources" >/dev/null
if ((foreign_pin)); then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Another CA" -keyout "$work/foreign.key" -out "$program_dir/data/resources/assets/cert/cert.pem" \
    >/dev/null 2>&1
fi

driver_args=(--out "$out_dir" --bank-url "$bank_url" --bank-data "$bank_data"
             --wine "$wine" --program "$program_dir/quelmor.exe" --logs "$logs")
((foreign_pin)) && driver_args+=(--foreign-pin)
((start_only)) && driver_args+=(--start-only)
started=$(date +%s)
python3 scripts/wine_journey_driver.py "${driver_args[@]}"
echo "wine-journey.sh: the journey took $(($(date +%s) - started)) s; screens in $out_dir"
