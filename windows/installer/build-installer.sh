#!/usr/bin/env bash
# Builds quelmor-setup-VERSION.exe from a Windows program folder with NSIS (makensis). When a
# code-signing certificate and key are given, the uninstaller it writes and the installer are
# signed with osslsigncode (SHA-256; time-stamped when TIMESTAMP_URL is given).
# Usage: build-installer.sh PROGRAM_DIR OUT_DIR VERSION [PUBLISHER [CERT_PEM KEY_PEM [TIMESTAMP_URL]]]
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
  export QUELMOR_SIGN_CERT=$(cd "$(dirname "$cert")" && pwd)/$(basename "$cert")
  export QUELMOR_SIGN_KEY=$(cd "$(dirname "$key")" && pwd)/$(basename "$key")
  export QUELMOR_SIGN_TIMESTAMP_URL=$timestamp_url
  export QUELMOR_SIGN_DESCRIPTION="$product setup"
  signing=(-DSIGN_COMMAND="bash $here/sign-pe.sh")
fi
makensis -V2 -NOCD -DVERSION="$version" -DPROGRAM_DIR="$program" -DOUT_DIR="$out" \
  -DPUBLISHER="$publisher" -DPRODUCT="$product" -DCOPYRIGHT="$copyright" "${compressor[@]}" "${signing[@]}" \
  "$here/quelmor.nsi"
echo "$setup"
