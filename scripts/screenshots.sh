#!/usr/bin/env bash
# Renders every screen in its states at 500 x 700 into PNG files (offscreen, no display needed),
# for comparing them with the design.
# Usage: bash scripts/screenshots.sh [OUTPUT_DIR]   (default: build/screenshots)
# Builds with the default preset; set BUILD_DIR to use another configured build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

# One program per area; each writes its own pictures.
programs=(shell_screenshots enrol_screenshots login_screenshots home_screenshots update_screenshots)

out=${1:-build/screenshots}
if [[ -n "${BUILD_DIR:-}" ]]; then
  cmake --build "$BUILD_DIR" -j "${JOBS:-2}" --target "${programs[@]}"
  build=$BUILD_DIR
else
  cmake --preset default -DQUELMOR_BUILD_GUI=ON >/dev/null
  cmake --build --preset default -j "${JOBS:-2}" --target "${programs[@]}"
  build=build/default
fi

mkdir -p "$out"
for program in "${programs[@]}"; do
  QT_QPA_PLATFORM=offscreen "$(find "$build/tests" -name "$program" -type f -perm -u+x | head -n 1)" app "$out"
done
