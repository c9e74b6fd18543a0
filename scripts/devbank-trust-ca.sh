#!/usr/bin/env bash
# Makes the development bank's CA trusted by the system, the way local HTTPS tools do it, so the
# program's plain client (PIN setup, installer download) accepts the bank. Needs root.
#   bash scripts/devbank-trust-ca.sh DATA_DIR [NAME]
# The CA goes to /usr/local/share/ca-certificates/NAME.crt (NAME defaults to quelmor-devbank);
# undo with scripts/devbank-untrust-ca.sh [NAME].
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 DATA_DIR [NAME]" >&2
  exit 2
fi
data_dir=$1
name=${2:-quelmor-devbank}
if [[ ! "$name" =~ ^[A-Za-z0-9._-]+$ ]]; then
  echo "$0: NAME may hold only letters, digits, '.', '_' and '-'" >&2
  exit 2
fi
if [[ ! -r "$data_dir/ca.pem" ]]; then
  echo "$0: $data_dir/ca.pem is missing; start quelmor-devbank --data $data_dir once first" >&2
  exit 1
fi
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi

$SUDO install -D -m 0644 "$data_dir/ca.pem" "/usr/local/share/ca-certificates/$name.crt"
# (rehash always warns about the bundle file; that line says nothing about this CA)
$SUDO update-ca-certificates 2> >(grep -v "skipping ca-certificates.crt" >&2) > /dev/null
echo "trusted: /usr/local/share/ca-certificates/$name.crt"
