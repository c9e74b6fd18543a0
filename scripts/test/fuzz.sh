#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for a bounded time: the box frame reader and value decoder, the installer's PE reader and
# Authenticode check, the answer envelope with its inner record, the login body, the OTP answer
# body with its date reader, the ".env" reader, the proxy setting (registry and environment forms)
# and the protected key file's JSON.
#
#   scripts/test/fuzz.sh [build|run] [SECONDS]   build only, run only (after a build), or both;
#                                                 seconds per target (default FUZZ_SECONDS, else 20)
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=build/fuzz
part=all
if [[ ${1:-} == build || ${1:-} == run ]]; then
  part=$1
  shift
fi
SECONDS_TO_RUN=${1:-${FUZZ_SECONDS:-20}}
JOBS=${JOBS:-$(nproc)}
if ! [[ $SECONDS_TO_RUN =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [build|run] [SECONDS]  (a whole number of seconds per target)" >&2
  exit 2
fi

if [[ $part != run ]]; then
  cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DQUELMOR_UNITY_BUILD=ON
  cmake --build "$BUILD" -j "$JOBS"
fi
[[ $part != build ]] || exit 0

# run TARGET COMMITTED_CORPUS MAX_LEN: new inputs go to the build folder, the committed corpus is
# only read; a finding is written to the build folder with the target's name and fails the run.
run() {
  local target=$1 corpus=$2 max_len=$3
  mkdir -p "$BUILD/$target-corpus"
  echo "== $target for ${SECONDS_TO_RUN}s"
  "$BUILD/$target" -max_total_time="$SECONDS_TO_RUN" -max_len="$max_len" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$BUILD/$target-" "$BUILD/$target-corpus" "$corpus"
}

# Each target runs on one core for its time: JOBS of them at once, each with its own log, shown
# when it ends.
TARGETS=(
  "box_fuzzer fuzz/corpus 4096"
  "pe_signature_fuzzer fuzz/pe-corpus 16384"
  "envelope_fuzzer fuzz/envelope-corpus 4096"
  "login_body_fuzzer fuzz/login-body-corpus 4096"
  "otp_answer_fuzzer fuzz/otp-answer-corpus 4096"
  "dot_env_fuzzer fuzz/dot-env-corpus 4096"
  "proxy_settings_fuzzer fuzz/proxy-corpus 1024"
  "key_file_fuzzer fuzz/key-file-corpus 4096"
)
declare -A running=()
failed=()
# collect: waits for one running target, shows its log and notes a failure.
collect() {
  local done_pid target status=0
  wait -n -p done_pid "${!running[@]}" || status=$?
  target=${running[$done_pid]}
  unset "running[$done_pid]"
  cat "$BUILD/$target.log"
  ((status == 0)) || failed+=("$target")
}
for entry in "${TARGETS[@]}"; do
  read -r target corpus max_len <<<"$entry"
  while ((${#running[@]} >= JOBS)); do collect; done
  run "$target" "$corpus" "$max_len" >"$BUILD/$target.log" 2>&1 &
  running[$!]=$target
done
while ((${#running[@]})); do collect; done
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
