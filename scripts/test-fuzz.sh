#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for a bounded time: the box frame reader and value decoder, the installer's PE reader and
# Authenticode check, the answer envelope with its inner record, the login body, the OTP answer
# body with its date reader, the ".env" reader, the proxy setting (registry and environment forms)
# and the protected key file's JSON.
#
#   scripts/test-fuzz.sh [SECONDS]   seconds per target (default FUZZ_SECONDS, else 20)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/fuzz
SECONDS_TO_RUN=${1:-${FUZZ_SECONDS:-20}}
JOBS=${JOBS:-$(nproc)}
if ! [[ $SECONDS_TO_RUN =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS]  (a whole number of seconds per target)" >&2
  exit 2
fi

cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
cmake --build "$BUILD" -j "$JOBS"

# run TARGET COMMITTED_CORPUS MAX_LEN: new inputs go to the build folder, the committed corpus is
# only read; a finding is written to the build folder with the target's name and fails the run.
run() {
  local target=$1 corpus=$2 max_len=$3
  mkdir -p "$BUILD/$target-corpus"
  echo "== $target for ${SECONDS_TO_RUN}s"
  "$BUILD/$target" -max_total_time="$SECONDS_TO_RUN" -max_len="$max_len" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$BUILD/$target-" "$BUILD/$target-corpus" "$corpus"
}

run box_fuzzer fuzz/corpus 4096
run pe_signature_fuzzer fuzz/pe-corpus 16384
run envelope_fuzzer fuzz/envelope-corpus 4096
run login_body_fuzzer fuzz/login-body-corpus 4096
run otp_answer_fuzzer fuzz/otp-answer-corpus 4096
run dot_env_fuzzer fuzz/dot-env-corpus 4096
run proxy_settings_fuzzer fuzz/proxy-corpus 1024
run key_file_fuzzer fuzz/key-file-corpus 4096
