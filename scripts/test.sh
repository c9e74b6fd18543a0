#!/usr/bin/env bash
# Builds everything and runs every test suite: the developer build, the sanitizer build, the fuzz
# targets, the installer and the Windows code under Wine. Installs what it needs first.
#
# Builds and suites run one after another: a suite beside a build on two cores would run its
# time-bounded tests (banks, Wine, network limits) on a starved machine. Each test that trusts a
# bank's CA does so in a mount namespace of its own, so a developer may still run two checkouts'
# suites at once.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
JOBS=${JOBS:-$(nproc)}
failed=()
# suite NAME COMMAND...: runs COMMAND and remembers a failure, so every suite runs and reports.
suite() {
  local name=$1
  shift
  echo "== $name"
  "$@" || failed+=("$name")
}

echo "== developer build"
cmake --preset default
cmake --build --preset default -j "$JOBS"
suite developer-suite ctest --preset default -j "$JOBS"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake --preset asan
cmake --build --preset asan -j "$JOBS"
suite sanitizer-suite ctest --preset asan -j "$JOBS"

for extra in scripts/test-*.sh; do
  [[ -e "$extra" ]] || continue
  suite "$extra" bash "$extra"
done

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "all suites passed"
