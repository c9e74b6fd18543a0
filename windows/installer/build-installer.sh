#!/usr/bin/env bash
# Builds quelmor-setup-VERSION.exe from a Windows program folder with NSIS (makensis), and signs it
# with osslsigncode when a code-signing certificate and key are given.
# Usage: build-installer.sh PROGRAM_DIR OUT_DIR VERSION [PUBLISHER [CERT_PEM KEY_PEM]]
# QUELMOR_INSTALLER_COMPRESSOR=zlib makes it many times faster (and larger) than the shipped
# solid LZMA, for tests that build installers of the whole program at every run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$3
publisher=${4:-Norvane}
cert=${5:-}
key=${6:-}
[[ -f "$program/quelmor.exe" ]] || { echo "no quelmor.exe in $program" >&2; exit 1; }
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "version must be x.y.z: $version" >&2; exit 1; }

setup="$out/quelmor-setup-$version.exe"
compressor=()
case ${QUELMOR_INSTALLER_COMPRESSOR:-} in
  "") ;;
  zlib|bzip2|lzma) compressor=(-DCOMPRESSOR="$QUELMOR_INSTALLER_COMPRESSOR") ;;
  *) echo "QUELMOR_INSTALLER_COMPRESSOR must be zlib, bzip2 or lzma" >&2; exit 1 ;;
esac
makensis -V2 -NOCD -DVERSION="$version" -DPROGRAM_DIR="$program" -DOUT_DIR="$out" \
  -DPUBLISHER="$publisher" "${compressor[@]}" "$here/quelmor.nsi"
if [[ -n $cert ]]; then
  osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n "quelmor setup" \
    -in "$setup" -out "$setup.signed" >/dev/null
  mv "$setup.signed" "$setup"
fi
echo "$setup"
