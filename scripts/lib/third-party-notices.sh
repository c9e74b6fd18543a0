#!/usr/bin/env bash
# Puts the licence notices of everything the Windows program folder ships into it (LICENSE.txt,
# THIRD-PARTY-NOTICES.txt, licenses\): scripts/lib/third_party_notices.py does the work.
# Usage: third-party-notices.sh FOLDER SDK_PREFIX [--sources DIR]
# Fails when a PE file of FOLDER has no entry in scripts/lib/compiled-in.json, or when the SDK's
# source files (beside its archive) do not match its sources.txt.
set -euo pipefail
exec python3 "$(dirname "$0")/third_party_notices.py" "$@"
