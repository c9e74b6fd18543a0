#!/usr/bin/env bash
# Builds everything and runs every test suite: the formatting check, the developer build, the
# sanitizer build, the fuzz targets (clang), the installer and the Windows code under Wine.
# Installs what it needs first, and ends with a table of the seconds each step took.
#
# Builds and suites run one after another: a suite beside a build on two cores would run its
# time-bounded tests (banks, Wine, network limits) on a starved machine. Each test that trusts a
# bank's CA does so in a mount namespace of its own, so a developer may still run two checkouts'
# suites at once.
#
# The developer, sanitizer and Windows trees compile each target's files in batches
# (QUELMOR_UNITY_BUILD), which halves a build from clean; `cmake --preset default
# -DQUELMOR_UNITY_BUILD=OFF` (QUELMOR_UNITY_BUILD=OFF for scripts/test/windows.sh) goes back to one
# file at a time for a tree that is rebuilt after small edits.
set -euo pipefail
cd "$(dirname "$0")/.."

export QT_QPA_PLATFORM=offscreen
JOBS=${JOBS:-$(nproc)}
failed=()
steps=()

# cpu_now: sets cpu to the user + system seconds of every finished child of this shell so far.
# "times" must run in this shell: a command substitution's subshell has no children yet.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_now() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 {
    split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}

# step NAME KIND COMMAND...: runs COMMAND, keeps its wall and CPU seconds for the table and
# remembers a failure, so every step runs and reports.
step() {
  local name=$1 kind=$2 status=ok start cpu cpu_start wall
  shift 2
  echo "== $name $kind"
  start=$EPOCHREALTIME
  cpu_now
  cpu_start=$cpu
  if ! "$@"; then
    status=FAILED
    failed+=("$name $kind")
  fi
  wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
  cpu_now
  steps+=("$name|$kind|$wall|$((cpu - cpu_start))|$status")
}

# build_tree PRESET [CMAKE_ARGS...]: configures and builds one of the presets' trees.
build_tree() {
  cmake --preset "$1" "${@:2}" && cmake --build --preset "$1" -j "$JOBS"
}

print_times() {
  echo
  echo "== seconds per step (wall = elapsed, cpu = user + system of all its processes)"
  printf '%-12s %-9s %7s %7s  %s\n' tree step wall cpu result
  local entry name kind wall cpu status total=0
  for entry in "${steps[@]}"; do
    IFS='|' read -r name kind wall cpu status <<<"$entry"
    printf '%-12s %-9s %7s %7s  %s\n' "$name" "$kind" "$wall" "$cpu" "$status"
    total=$((total + wall))
  done
  printf '%-12s %-9s %7s\n' total "" "$total"
}

step setup packages bash scripts/setup.sh
((${#failed[@]} == 0)) || { print_times; exit 1; }
step format check bash scripts/format.sh --check
step developer build build_tree default -DQUELMOR_UNITY_BUILD=ON
step developer suite ctest --preset default -j "$JOBS"
step sanitizer build build_tree asan -DQUELMOR_UNITY_BUILD=ON
step sanitizer suite ctest --preset asan -j "$JOBS"
step fuzz build bash scripts/test/fuzz.sh build
step fuzz suite bash scripts/test/fuzz.sh run
step installer suite bash windows/tests/installer/test-installer.sh build/installer-test
step windows build bash scripts/test/windows.sh build
step windows suite bash scripts/test/windows.sh test

print_times
if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "all suites passed"
