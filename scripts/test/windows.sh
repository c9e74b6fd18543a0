#!/usr/bin/env bash
# The Windows build, cross-compiled with MinGW-w64 and tested under Wine, in one tree
# (build/windows): the Windows platform layer (known folders, files, LockFileEx, DPAPI, the
# installer's WinVerifyTrust check), the protected key file and the Win32 host quelmor.exe with its
# plug-ins and a test engine, and the whole program (the application library with its Qt engine,
# quelmor.exe, the shipped folder) against the Windows SDK of scripts/windows-sdk.sh. Under Wine:
# the Qt-free tests, the host's tests on an Xvfb display, the folder test, the pinning test, the
# network faults, the update, the release and a customer's journey against the development bank of
# the Linux build (build/default, which scripts/test.sh builds first).
#
# Its files are compiled in batches (QUELMOR_UNITY_BUILD), as in the presets CI builds; set
# QUELMOR_UNITY_BUILD=OFF for a tree that is rebuilt after small edits.
#
#   scripts/test/windows.sh [build|test]   build, test (after a build), or both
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

BUILD=build/windows

# The SDK comes from the prebuilt archive; building it from sources (about two hours) happens
# only when asked for with QUELMOR_BUILD_WINDOWS_SDK=1, so a machine without the archive does not
# run past the CI budget. Without either, a developer's run builds and tests only the part that
# needs no SDK and says so loudly; a CI run (CI=true) fails, since a green CI run must mean the
# Windows program was tested.
sdk_status=0
if [[ ${QUELMOR_BUILD_WINDOWS_SDK:-0} == 1 ]]; then
  sdk=$(bash scripts/windows-sdk.sh)
else
  sdk=$(bash scripts/windows-sdk.sh --prebuilt-only) || sdk_status=$?
fi
if ((sdk_status != 0 && sdk_status != 3)); then
  echo "FAILED: the Windows SDK was refused (see above)" >&2
  exit 1
elif ((sdk_status == 3)); then
  if [[ ${CI:-} == true ]]; then
    echo "FAILED: CI=true, but no prebuilt Windows SDK was found to build and test the Windows" \
         "program with (QUELMOR_BUILD_WINDOWS_SDK=1 builds it from sources)" >&2
    exit 1
  fi
  echo "SKIPPED: the Windows program (no prebuilt Windows SDK; QUELMOR_BUILD_WINDOWS_SDK=1 builds it);" \
       "only the Windows code below it is built and tested" >&2
  sdk=
fi
if building; then
  cmake -S windows -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw-w64-toolchain.cmake" \
        -DQUELMOR_WINDOWS_SDK="$sdk" -DQUELMOR_UNITY_BUILD="${QUELMOR_UNITY_BUILD:-ON}"
  cmake --build "$BUILD" -j "$JOBS"
fi
if testing; then
  if [[ -n $sdk && ! -x build/default/devbank/quelmor-devbank ]]; then
    cmake --build --preset default -j "$JOBS" --target quelmor-devbank
  fi
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
fi
