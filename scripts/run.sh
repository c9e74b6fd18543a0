#!/usr/bin/env bash
# Builds quelmor and starts it against the development bank: the bank runs on a free port of
# 127.0.0.1 with its data in build/devbank-data (kept between runs, so an enrolled token stays
# known to it), its assets (".env", secrets, pinned certificate) are installed into the program's
# asset root beside the executable, and its CA is trusted by the system for the plain client.
# Needs a desktop session (DISPLAY or WAYLAND_DISPLAY). Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default -DQUELMOR_BUILD_GUI=ON
cmake --build --preset default -j "${JOBS:-$(nproc)}" --target quelmor quelmor-devbank

program=build/default/app/host/quelmor
bank=build/default/devbank/quelmor-devbank
asset_root=build/default/app/host/data
bank_data=${QUELMOR_DEVBANK_DATA:-build/devbank-data}

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: quelmor is built ($program), but there is no display to show its window" >&2
  echo "run.sh: (DISPLAY and WAYLAND_DISPLAY are not set). Run this from a desktop session." >&2
  exit 1
fi

# Start the bank on a free port and wait for its "listening" line.
mkdir -p "$bank_data"
bank_log=$(mktemp)
"$bank" --data "$bank_data" --port 0 >"$bank_log" 2>"$bank_log.err" &
bank_pid=$!
cleanup() {
  kill "$bank_pid" 2>/dev/null || true
  wait "$bank_pid" 2>/dev/null || true
  rm -f "$bank_log" "$bank_log.err"
}
trap cleanup EXIT
for _ in $(seq 1 100); do
  grep -q "listening on" "$bank_log" && break
  if ! kill -0 "$bank_pid" 2>/dev/null; then
    echo "run.sh: the development bank did not start:" >&2
    cat "$bank_log.err" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q "listening on" "$bank_log"; then
  echo "run.sh: the development bank did not report its address in time" >&2
  exit 1
fi
echo "run.sh: $(head -n 1 "$bank_log")"
# Whether the bank offers its signed installer (an older data folder has no code-signing
# certificate), and how to make the next login demand or offer the update.
grep -h "installer" "$bank_log.err" | sed 's/^quelmor-devbank: /run.sh: bank: /' || true
bank_url=$(grep -o "https://[^ ]*" "$bank_log" | head -n 1)
echo "run.sh: to try the updates, before logging in: curl --cacert $bank_data/ca.pem \\"
echo "run.sh:   -d '{\"forceUpdate\": true}' ${bank_url}devbank/controls    (or {\"updateMessage\": \"...\"})"

bash scripts/devbank-install-assets.sh "$bank_data" "$asset_root"
bash scripts/devbank-trust-ca.sh "$bank_data"
echo "run.sh: (undo the CA trust later with: bash scripts/devbank-untrust-ca.sh)"

"$program"
