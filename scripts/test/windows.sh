#!/usr/bin/env bash
# The Windows builds, cross-compiled with MinGW-w64 and tested under Wine:
# 1. build/storage-win: the Windows platform layer (known folders, files, LockFileEx, DPAPI, the
#    installer's WinVerifyTrust check), the protected key file and the Win32 host quelmor.exe with
#    its plug-ins and a test engine; its host tests run on an Xvfb display in a Wine prefix of
#    their own (build/storage-win/wineprefix-host).
# 2. build/windows-program: the whole program (the application library with its Qt engine,
#    quelmor.exe, the shipped folder) against the Windows SDK of scripts/windows-sdk.sh, and under
#    Wine: the folder test, the pinning test and a customer's journey against the development
#    bank of the Linux build (build/default, which scripts/test.sh builds first).
#
#   scripts/test/windows.sh [build|test]   build both, test both (after a build), or both steps
set -euo pipefail
cd "$(dirname "$0")/../.."

export WINEDEBUG=-all
JOBS=${JOBS:-$(nproc)}
part=${1:-all}
if [[ $part != build && $part != test && $part != all ]]; then
  echo "usage: $0 [build|test]" >&2
  exit 2
fi
building() { [[ $part != test ]]; }
testing() { [[ $part != build ]]; }

BUILD=build/storage-win
if building; then
  cmake -S windows -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw-w64-toolchain.cmake"
  cmake --build "$BUILD" -j "$JOBS"
fi
if testing; then
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
fi

# The SDK comes from the prebuilt archive; building it from sources (about 80 minutes) happens
# only when asked for with QUELMOR_BUILD_WINDOWS_SDK=1, so a machine without the archive does not
# run past the CI budget. Without either, a developer's run skips the program's build and tests,
# loudly; a CI run (CI=true) fails, since a green CI run must mean the Windows program was tested.
if [[ ${QUELMOR_BUILD_WINDOWS_SDK:-0} == 1 ]]; then
  sdk=$(bash scripts/windows-sdk.sh)
elif ! sdk=$(bash scripts/windows-sdk.sh --prebuilt-only); then
  if [[ ${CI:-} == true ]]; then
    echo "FAILED: CI=true, but no prebuilt Windows SDK was found to build and test the Windows" \
         "program with (QUELMOR_BUILD_WINDOWS_SDK=1 builds it from sources)" >&2
    exit 1
  fi
  echo "SKIPPED: the Windows program (no prebuilt Windows SDK; QUELMOR_BUILD_WINDOWS_SDK=1 builds it)" >&2
  exit 0
fi
PROGRAM=build/windows-program
if building; then
  cmake -S windows -B "$PROGRAM" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw-w64-toolchain.cmake" -DQUELMOR_WINDOWS_SDK="$sdk"
  cmake --build "$PROGRAM" -j "$JOBS"
fi
if testing; then
  [[ -x build/default/devbank/quelmor-devbank ]] ||
    cmake --build --preset default -j "$JOBS" --target quelmor-devbank
  ctest --test-dir "$PROGRAM" --output-on-failure -j "$JOBS"
fi
