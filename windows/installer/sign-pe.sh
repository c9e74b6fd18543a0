#!/usr/bin/env bash
# Signs Windows PE files (.exe, .dll) in place with osslsigncode: an Authenticode signature with
# SHA-256 and, when a time-stamp authority is given, its RFC 3161 time stamp, so the signature
# stays valid after the signing certificate expires.
# Usage: sign-pe.sh FILE...
# Environment: QUELMOR_SIGN_CERT (PEM certificate, chain after it), QUELMOR_SIGN_KEY (PEM key),
#              QUELMOR_SIGN_TIMESTAMP_URL (optional: the time-stamp authority's URL),
#              QUELMOR_SIGN_DESCRIPTION (optional: the description shown by Windows).
# makensis runs it on the installer (!finalize) and on the uninstaller it writes (!uninstfinalize).
set -euo pipefail
: "${QUELMOR_SIGN_CERT:?QUELMOR_SIGN_CERT names the signing certificate}"
: "${QUELMOR_SIGN_KEY:?QUELMOR_SIGN_KEY names the signing key}"
timestamp=()
[[ -n ${QUELMOR_SIGN_TIMESTAMP_URL:-} ]] && timestamp=(-ts "$QUELMOR_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  [[ -f $file ]] || { echo "sign-pe.sh: no file $file" >&2; exit 1; }
  osslsigncode sign -certs "$QUELMOR_SIGN_CERT" -key "$QUELMOR_SIGN_KEY" -h sha256 \
    -n "${QUELMOR_SIGN_DESCRIPTION:-quelmor}" "${timestamp[@]}" \
    -in "$file" -out "$file.signing" >/dev/null ||
    { rm -f "$file.signing"; echo "sign-pe.sh: cannot sign $file" >&2; exit 1; }
  mv "$file.signing" "$file"
done
