#!/usr/bin/env bash
# Builds the libFuzzer targets (the box frame reader and value decoder; the installer's PE reader
# and Authenticode check) with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs each
# for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/fuzz
SECONDS_TO_RUN=${FUZZ_SECONDS:-20}
JOBS=${JOBS:-$(nproc)}

cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
cmake --build "$BUILD" -j "$JOBS"

# New inputs go to the build folder; the committed corpus is only read.
mkdir -p "$BUILD/corpus"
"$BUILD/box_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$BUILD/" "$BUILD/corpus" fuzz/corpus

mkdir -p "$BUILD/pe-corpus"
"$BUILD/pe_signature_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len=16384 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$BUILD/pe-" "$BUILD/pe-corpus" fuzz/pe-corpus
