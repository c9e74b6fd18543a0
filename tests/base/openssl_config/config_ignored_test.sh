#!/usr/bin/env bash
# A planted OpenSSL configuration (named by OPENSSL_CONF) that loads a library is ignored by the
# Linux program and by quelmor-tool, while both still work: the library would write a marker file
# when loaded, and the marker never appears. First the control: Debian's own openssl command,
# which reads the configuration, does load it (so the planted file is one that would run code).
#
#   config_ignored_test.sh MARKER_MODULE QUELMOR_TOOL QUELMOR_PROGRAM
set -euo pipefail
module=$1 tool=$2 program=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/quelmor-openssl-config.XXXXXX")
program_pid=
cleanup() {
  [[ -n $program_pid ]] && { kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cp "$module" "$work/marker.so"
marker=$work/marker.so.loaded
cat > "$work/openssl.cnf" <<CNF
openssl_conf = openssl_init
[openssl_init]
providers = provider_sect
[provider_sect]
marker = marker_sect
[marker_sect]
module = $work/marker.so
activate = 1
CNF
export OPENSSL_CONF=$work/openssl.cnf

# The control: a program that reads its configuration loads the planted library.
if command -v openssl >/dev/null; then
  openssl sha256 /dev/null >/dev/null 2>&1 || true
  [[ -f $marker ]] || fail "the planted configuration does not load its library even in openssl(1)"
  rm -f "$marker"
else
  echo "note: no openssl command for the control"
fi

# quelmor-tool: a signature (SHA-256 over the map) as always, and no library loaded.
signed=$(printf '{"SerialNumber":"0123456789","Key":"k"}' | "$tool" sign) || true
[[ ! -e $marker ]] || fail "quelmor-tool loaded the planted library: $(cat "$marker")"
[[ -n $signed ]] || fail "quelmor-tool sign printed nothing"

# The program: it opens its record store (a new store key from OpenSSL's generator, the key file
# protected with AES-GCM) and then holds the store's lock file; the library stays unloaded.
home=$work/home
mkdir -p "$home/Documents" "$work/assets"
printf 'prod_base_url=https://127.0.0.1:9/\n' > "$work/assets/.env"
env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=offscreen \
  QUELMOR_ASSET_DIR="$work/assets" "$program" >"$work/program.log" 2>&1 &
program_pid=$!
for _ in $(seq 1 200); do
  [[ -e $home/Documents/user.lock ]] && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
sleep 0.5
[[ ! -e $marker ]] || fail "the program loaded the planted library: $(cat "$marker")"
[[ -e $home/Documents/user.lock ]] || { cat "$work/program.log" >&2; fail "the program did not open its record store"; }
kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended"; }
find "$home" -name protected_store.dat | grep -q . || fail "the program made no key file"
echo "passed: the planted configuration was ignored by quelmor-tool and the program"
