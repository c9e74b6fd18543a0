#!/usr/bin/env bash
# Removes a development CA that scripts/devbank-trust-ca.sh made trusted. Needs root.
#   bash scripts/devbank-untrust-ca.sh [NAME]      (NAME defaults to quelmor-devbank)
set -euo pipefail

if [[ $# -gt 1 ]]; then
  echo "usage: $0 [NAME]" >&2
  exit 2
fi
name=${1:-quelmor-devbank}
if [[ ! "$name" =~ ^[A-Za-z0-9._-]+$ ]]; then
  echo "$0: NAME may hold only letters, digits, '.', '_' and '-'" >&2
  exit 2
fi
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi

$SUDO rm -f "/usr/local/share/ca-certificates/$name.crt"
# --fresh rebuilds the certificate links, so no link to the removed CA is left behind.
$SUDO update-ca-certificates --fresh 2> >(grep -v "skipping ca-certificates.crt" >&2) > /dev/null
echo "no longer trusted: $name"
