#!/usr/bin/env bash
# Draws the program's pictures into app/assets/images (bg3.png, error.png, appUpdatePic.png) and
# the Windows program icon (windows/host/resources/quelmor.ico) with the small Qt program
# scripts/make-images.cpp. Rerun after changing the drawing; commit the PNGs and the icon.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -fPIC scripts/make-images.cpp -o "$work/make-images" \
  $(pkg-config --cflags --libs Qt6Gui)
mkdir -p app/assets/images
QT_QPA_PLATFORM=offscreen "$work/make-images" app/assets/images windows/host/resources/quelmor.ico
ls -l app/assets/images windows/host/resources/quelmor.ico
