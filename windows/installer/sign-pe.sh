#!/usr/bin/env bash
# Signs Windows PE files (.exe, .dll) in place with osslsigncode: an Authenticode signature with
# SHA-256 and, when a time-stamp authority is given, its RFC 3161 time stamp, so the signature
# stays valid after the signing certificate expires.
# Usage: sign-pe.sh FILE...
# Environment (scripts/lib/signing.sh reads and checks it):
#   QUELMOR_SIGN_KEY            the private key: a PEM file (development), or a pkcs11: URI naming
#                               the key on a PKCS#11 token or HSM
#   QUELMOR_SIGN_CERT           the signing certificate: a PEM file (the chain may follow it), or
#                               a pkcs11: URI naming the certificate on the token
#   QUELMOR_SIGN_PKCS11_MODULE  the token's PKCS#11 module (a .so), needed with a pkcs11: URI
#   QUELMOR_SIGN_PIN_FILE       optional: a file whose first line is the token's PIN (or the PEM
#                               key's passphrase)
#   QUELMOR_SIGN_CHAIN          optional: PEM certificates to add to the signature (the
#                               intermediates, when the certificate comes from the token)
#   QUELMOR_SIGN_TIMESTAMP_URL  optional: the time-stamp authority's URL
#   QUELMOR_SIGN_DESCRIPTION    optional: the description shown by Windows
# makensis runs it on the installer (!finalize) and on the uninstaller it writes (!uninstfinalize).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib/signing.sh
source "$here/../../scripts/lib/signing.sh"
signing_check_config || exit 1
signing_osslsigncode_args
timestamp=()
[[ -n ${QUELMOR_SIGN_TIMESTAMP_URL:-} ]] && timestamp=(-ts "$QUELMOR_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  [[ -f $file ]] || { echo "sign-pe.sh: no file $file" >&2; exit 1; }
  if ! report=$(osslsigncode sign "${SIGNING_OSSLSIGNCODE_ARGS[@]}" -h sha256 \
                  -n "${QUELMOR_SIGN_DESCRIPTION:-quelmor}" "${timestamp[@]}" \
                  -in "$file" -out "$file.signing" 2>&1); then
    rm -f "$file.signing"
    echo "sign-pe.sh: cannot sign $file with $(signing_describe):" >&2
    grep -v '^Engine "pkcs11" set\.$' <<<"$report" | sed 's/^/  /' >&2
    exit 1
  fi
  mv "$file.signing" "$file"
done
