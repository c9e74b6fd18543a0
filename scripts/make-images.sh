#!/usr/bin/env bash
# Draws the program's pictures into app/assets/images (bg3.png, error.png, appUpdatePic.png) and
# the Windows program icon (windows/host/resources/quelmor.ico) with the small Qt program
# tools/make-images (a target of the developer build). Rerun after changing the drawing; commit
# the PNGs and the icon.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target make-images
mkdir -p app/assets/images
QT_QPA_PLATFORM=offscreen build/default/tools/make-images app/assets/images \
  windows/host/resources/quelmor.ico
ls -l app/assets/images windows/host/resources/quelmor.ico
