#!/usr/bin/env bash
# Renders the landing screen, the error screen, the error dialog, the progress overlay and the
# update screens at 500 x 700 into PNG files (offscreen, no display needed), for comparing them
# with the design.
# Usage: bash scripts/screenshots.sh [OUTPUT_DIR]   (default: build/screenshots)
# Builds with the default preset; set BUILD_DIR to use another configured build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/screenshots}
if [[ -n "${BUILD_DIR:-}" ]]; then
  cmake --build "$BUILD_DIR" -j "${JOBS:-2}" --target shell_screenshots
  build=$BUILD_DIR
else
  cmake --preset default -DQUELMOR_BUILD_GUI=ON >/dev/null
  cmake --build --preset default -j "${JOBS:-2}" --target shell_screenshots
  build=build/default
fi

mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/tests/app/shell_screenshots" app "$out"
cmake --build "$build" -j "${JOBS:-2}" --target update_screenshots >/dev/null && QT_QPA_PLATFORM=offscreen "$build/tests/update/update_screenshots" app "$out"
