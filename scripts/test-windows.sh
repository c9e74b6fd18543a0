#!/usr/bin/env bash
# Cross-compiles the Windows platform layer (known folders, files, LockFileEx, DPAPI, the
# installer's WinVerifyTrust check) and the protected key file with MinGW-w64, and runs their
# GoogleTest suite under Wine; also the Win32 host quelmor.exe with its plug-ins and a test engine,
# whose tests run under Wine on an Xvfb display in a Wine prefix of their own
# (build/storage-win/wineprefix-host).
set -euo pipefail
cd "$(dirname "$0")/.."

export WINEDEBUG=-all
BUILD=build/storage-win
JOBS=${JOBS:-$(nproc)}

cmake -S windows -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw-w64-toolchain.cmake"
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure
