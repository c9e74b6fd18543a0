#!/usr/bin/env bash
# Builds quelmor-setup-VERSION.exe from a Windows program folder with NSIS (makensis). When a
# code-signing certificate and key are given, the uninstaller it writes and the installer are
# signed with osslsigncode (SHA-256; time-stamped when TIMESTAMP_URL is given) by sign-pe.sh.
# Usage: build-installer.sh PROGRAM_DIR OUT_DIR VERSION [PUBLISHER [CERT KEY [TIMESTAMP_URL]]]
# CERT and KEY are PEM files or pkcs11: URIs of a token; with a URI, QUELMOR_SIGN_PKCS11_MODULE
# names the token's module (and QUELMOR_SIGN_PIN_FILE, QUELMOR_SIGN_CHAIN as sign-pe.sh says).
# PUBLISHER defaults to cmake/product.cmake's, as does the product name.
# QUELMOR_INSTALLER_COMPRESSOR=zlib makes it many times faster (and larger) than the shipped
# solid LZMA, for tests that build installers of the whole program at every run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$3
publisher=${4:-$(bash "$here/../../scripts/lib/product-value.sh" PUBLISHER)}
product=$(bash "$here/../../scripts/lib/product-value.sh" NAME)
copyright=$(bash "$here/../../scripts/lib/product-value.sh" COPYRIGHT)
cert=${5:-}
key=${6:-}
timestamp_url=${7:-}
[[ -f "$program/quelmor.exe" ]] || { echo "no quelmor.exe in $program" >&2; exit 1; }
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "version must be x.y.z: $version" >&2; exit 1; }

setup="$out/quelmor-setup-$version.exe"
compressor=()
case ${QUELMOR_INSTALLER_COMPRESSOR:-} in
  "") ;;
  zlib|bzip2|lzma) compressor=(-DCOMPRESSOR="$QUELMOR_INSTALLER_COMPRESSOR") ;;
  *) echo "QUELMOR_INSTALLER_COMPRESSOR must be zlib, bzip2 or lzma" >&2; exit 1 ;;
esac
signing=()
if [[ -n $cert ]]; then
  # makensis runs sign-pe.sh from elsewhere: files by their absolute paths, URIs as they are.
  absolute() { if [[ $1 == pkcs11:* ]]; then echo "$1"; else echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; fi; }
  QUELMOR_SIGN_CERT=$(absolute "$cert") QUELMOR_SIGN_KEY=$(absolute "$key")
  export QUELMOR_SIGN_CERT QUELMOR_SIGN_KEY
  for name in QUELMOR_SIGN_PKCS11_MODULE QUELMOR_SIGN_PIN_FILE QUELMOR_SIGN_CHAIN; do
    [[ -z ${!name:-} || ${!name} == /* ]] || export "$name=$PWD/${!name}"
  done
  export QUELMOR_SIGN_TIMESTAMP_URL=$timestamp_url
  export QUELMOR_SIGN_DESCRIPTION="$product setup"
  signing=(-DSIGN_COMMAND="bash $here/sign-pe.sh")
fi
makensis -V2 -NOCD -DVERSION="$version" -DPROGRAM_DIR="$program" -DOUT_DIR="$out" \
  -DPUBLISHER="$publisher" -DPRODUCT="$product" -DCOPYRIGHT="$copyright" "${compressor[@]}" "${signing[@]}" \
  "$here/quelmor.nsi"
echo "$setup"
