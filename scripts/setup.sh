#!/usr/bin/env bash
# Installs every Debian package that building, testing and running quelmor needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates curl
  clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libssl-dev zlib1g-dev nlohmann-json3-dev libcpp-httplib-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsecret-1-dev
  mingw-w64 wine64 osslsigncode nsis zip unzip
  softhsm2 libengine-pkcs11-openssl gnutls-bin
  xvfb openbox x11-utils xdotool xclip imagemagick xauth fonts-dejavu-core at-spi2-core dbus-daemon gir1.2-atspi-2.0 python3-gi
  openssl python3 python3-pefile tzdata
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
