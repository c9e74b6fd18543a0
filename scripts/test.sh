#!/usr/bin/env bash
# Builds everything and runs every test suite: the developer build, the sanitizer build, the fuzz
# targets, the installer and the Windows code under Wine. Installs what it needs first.
#
# A test suite mostly waits (on banks, displays, Wine), a build keeps both cores busy: so each
# build's suite runs while the next build compiles. The suites can share the machine: each test
# that trusts a bank's CA does so in a mount namespace of its own, every bank listens on a free
# port, every display is a free one, and the Wine tests of each build use prefixes of their own.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
JOBS=${JOBS:-$(nproc)}
logs=build/test-logs
mkdir -p "$logs"

# in_background NAME COMMAND...: runs COMMAND with its output in build/test-logs/NAME.log.
declare -A background=()
in_background() {
  local name=$1
  shift
  "$@" >"$logs/$name.log" 2>&1 &
  background[$name]=$!
}
# A failed build ends the run: a suite still running in the background ends with it.
trap 'for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
# finish NAME: waits for NAME, shows its output, and remembers a failure.
failed=()
finish() {
  local name=$1 status=0
  wait "${background[$name]}" || status=$?
  unset "background[$name]"
  echo "== $name (exit $status)"
  cat "$logs/$name.log"
  ((status == 0)) || failed+=("$name")
}

echo "== developer build"
cmake --preset default
cmake --build --preset default -j "$JOBS"
in_background developer-suite ctest --preset default -j "$JOBS"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake --preset asan
cmake --build --preset asan -j "$JOBS"
finish developer-suite
in_background sanitizer-suite ctest --preset asan -j "$JOBS"

# The other suites meanwhile; the fuzzers last, alone, since each runs for a fixed time and should
# have a core to itself.
for extra in scripts/test-*.sh; do
  [[ -e "$extra" && $extra != scripts/test-fuzz.sh ]] || continue
  echo "== $extra"
  bash "$extra" || failed+=("$extra")
done
finish sanitizer-suite
echo "== scripts/test-fuzz.sh"
bash scripts/test-fuzz.sh || failed+=(scripts/test-fuzz.sh)

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "all suites passed"
