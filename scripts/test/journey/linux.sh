#!/usr/bin/env bash
# Walks a customer's whole journey through the real quelmor program on a display of its own and
# saves a screenshot of every screen it passes:
#   landing -> activation (serial number read from the accessibility tree and the clipboard,
#   registered at the bank's portal, activation code typed) -> PIN setup -> login (serial number
#   and version read, a mistyped PIN first, refused) -> home (one OTP read from the accessibility
#   tree and the clipboard, the time left counting down, the OTP checked at the bank's
#   internet-banking check) -> log out -> side menu "More" -> "Reactivate" -> "Yes" -> landing.
# The keyboard alone drives it, with real X key events (xdotool: Tab, Space, Enter, typing); the
# Tab order and the visible focus of every pressed control are checked. Screens and values are
# recognised by what the program shows through the accessibility bus (AT-SPI), not by fixed
# waits.
#
#   bash scripts/test/journey/linux.sh [--build-dir DIR] [--log-dir DIR] [--secrets-file FILE] [OUT_DIR]
#
# OUT_DIR (default docs/screens) receives 01-landing.png, 02-activation.png, ...
# --log-dir keeps every diagnostic output of the run there (program and bank standard output and
# error, and the program's diagnostic log quelmor.log when QUELMOR_DIAGNOSTIC_LOG=1); --secrets-file writes the secret values the run used or made (for the log check).
# The bank runs on a free port with a fresh data folder, the program with a throwaway HOME and
# XDG folders and its own session bus, and trusts the bank's CA only inside a mount namespace of
# its own, so the user's real token, keyring and the machine's trust store are never touched.
# Exits 77 (skipped) when a tool it needs is missing or no mount namespace can be made.
set -euo pipefail

# Paths given on the command line are taken from where the script was started.
absolute() { [[ $1 == /* ]] && echo "$1" || echo "$PWD/$1"; }
build_dir=
log_dir=
secrets_file=
out_dir=
while (($#)); do
  case $1 in
    --build-dir) build_dir=$(absolute "$2"); shift 2 ;;
    --log-dir) log_dir=$(absolute "$2"); shift 2 ;;
    --secrets-file) secrets_file=$(absolute "$2"); shift 2 ;;
    -h|--help) sed -n 2,20p "$0"; exit 0 ;;
    -*) echo "walkthrough.sh: unknown option $1" >&2; exit 2 ;;
    *) out_dir=$(absolute "$1"); shift ;;
  esac
done
cd "$(dirname "$0")/../../.."
source scripts/test/journey/lib.sh
build_dir=${build_dir:-$PWD/build/default}
out_dir=${out_dir:-$PWD/docs/screens}

program=$build_dir/app/host/quelmor
bank=$build_dir/devbank/quelmor-devbank
store_key_reader=$build_dir/tests/host/walkthrough_store_key
python=/usr/bin/python3   # Debian's, which has the AT-SPI bindings

missing=()
for tool in Xvfb xdotool xclip import identify curl dbus-daemon; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || missing+=(gir1.2-atspi-2.0)
[[ -x /usr/libexec/at-spi-bus-launcher ]] || missing+=(at-spi2-core)
if ((${#missing[@]})); then
  echo "SKIPPED: missing ${missing[*]} (bash scripts/setup.sh installs them)"
  exit 77
fi
for built in "$program" "$bank" "$store_key_reader"; do
  if [[ ! -x $built ]]; then
    echo "walkthrough.sh: $built is not built; cmake --build --preset default --target" \
         "quelmor quelmor-devbank walkthrough_store_key" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quelmor-walkthrough.XXXXXX")
pids=()
cleanup() {
  local status=$?
  # Stop what this script started, newest first, each by its own process id.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [[ -n ${dbus_pid:-} ]]; then
    # The session bus started the accessibility bus launcher; it leaves with its bus.
    local child
    for child in $(pgrep -P "$dbus_pid" 2>/dev/null); do kill "$child" 2>/dev/null || true; done
    kill "$dbus_pid" 2>/dev/null || true
  fi
  if [[ -n $log_dir ]]; then
    mkdir -p "$log_dir"
    cp "$work"/logs/* "$log_dir"/ 2>/dev/null || true
    # The help desk's diagnostic log, when QUELMOR_DIAGNOSTIC_LOG=1 switched it on.
    cp "$work"/home/.local/state/quelmor/logs/* "$log_dir"/ 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/logs" "$out_dir"
logs=$work/logs

# A throwaway home: the record store, the protected key file and its master key live here.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
unset XDG_STATE_HOME  # the diagnostic log, when switched on, goes to $HOME/.local/state
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# The bank, with a fresh data folder, on a free port.
start_bank "$bank" "$work" "$logs" walkthrough.sh

# The program's assets: its pictures, and the bank's .env, shared secrets and pinned certificate.
cp -r "$build_dir/app/host/data" "$work/assets"
bash scripts/devbank-install-assets.sh "$work/bank" "$work/assets" >/dev/null
export QUELMOR_ASSET_DIR=$work/assets

# The plain client (PIN setup) trusts the system's certificate folder. The program gets a copy of
# that folder with the bank's CA added, mounted over /etc/ssl/certs in a mount namespace of its
# own: the machine's trust store stays as it is.
mkdir "$work/certs"
cp -L /etc/ssl/certs/* "$work/certs/" 2>/dev/null || true
cp "$work/bank/ca.pem" "$work/certs/quelmor-walkthrough-ca.pem"
cat "$work/bank/ca.pem" >>"$work/certs/ca-certificates.crt"
openssl rehash "$work/certs" 2>/dev/null
if [[ $(id -u) -eq 0 ]]; then namespace=(unshare --mount --propagation private)
else namespace=(unshare --user --map-root-user --mount --propagation private); fi
if ! "${namespace[@]}" true 2>/dev/null; then
  echo "SKIPPED: no mount namespace (${namespace[*]}) to trust the bank's CA in for this run"
  exit 77
fi

# A display of its own (Xvfb picks a free number) and a session bus for the accessibility bus.
start_display "$work" "$logs" walkthrough.sh
read -r DBUS_SESSION_BUS_ADDRESS dbus_pid < <(
  dbus-daemon --session --fork --print-address=1 --print-pid=1 --address="unix:path=$work/bus" |
    paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS

# The program, as a customer starts it, with its accessibility bridge on.
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
  "${namespace[@]}" sh -c 'mount --bind "$1" /etc/ssl/certs && exec "$2"' sh "$work/certs" \
  "$program" >"$logs/quelmor.stdout" 2>"$logs/quelmor.stderr" &
pids+=($!)
program_pid=${pids[-1]}

driver_args=(--out "$out_dir" --bank-url "$bank_url" --bank-data "$work/bank"
             --program-pid "$program_pid" --store-key-reader "$store_key_reader")
[[ -n $secrets_file ]] && driver_args+=(--secrets-file "$secrets_file")
started=$(date +%s)
"$python" scripts/test/journey/linux_driver.py "${driver_args[@]}"
echo "walkthrough.sh: the journey took $(($(date +%s) - started)) s; screens in $out_dir"
