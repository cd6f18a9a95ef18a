#!/usr/bin/env bash
# Installs what this project needs on Debian 12 and is missing. Idempotent.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
  libmpg123-dev libsoxr-dev libsdl2-dev libpulse-dev libfontconfig-dev
  fonts-wine fonts-liberation
  sox lame mpg123
  clang libclang-rt-14-dev lld
  xvfb xauth xdotool imagemagick
  openbox libx11-dev dbus dbus-daemon x11-utils desktop-file-utils at-spi2-core
  qt6-wayland weston librsvg2-bin
  qt6-base-private-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
