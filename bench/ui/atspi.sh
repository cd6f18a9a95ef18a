#!/usr/bin/env bash
# What a screen reader finds and hears of the running player, through AT-SPI (needs
# python3-pyatspi and xdotool besides the set-up's packages; python3-pyatspi is not installed by
# the set-up). Starts a private Xvfb with openbox on display $2, a private D-Bus session with the
# accessibility bus, and the player with a default playlist of the test fixtures; then runs
# atspi_check.py, which prints what it read and heard and fails when the player falls short.
# Usage: bench/ui/atspi.sh [BUILD_DIR=build] [DISPLAY_NUMBER=91]
set -euo pipefail
build=$(realpath "${1:-build}")
display=:${2:-91}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xsession.sh" # Xvfb + openbox on $display, scratch folder $work

# A copy of the player beside its own pointer file, naming a playlist of fixtures.
mkdir -p "$work/player/Configure"
cp "$build/app/tumblewick" "$work/player/"
{
  echo '#EXTM3U'
  for f in cbr44s.mp3 len3_5.mp3 vbr_notag_3min.mp3 short1.mp3 abr44.mp3 s48.mp3; do
    echo "#EXTINF:0,${f%.mp3}"
    echo "$build/fixtures/$f"
  done
} > "$work/list.m3u"
printf '%s\r\n' "$work/list.m3u" > "$work/player/Configure/defaultplaylist.con"

dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & launcher=$!
  sleep 1
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$1/player/tumblewick" & player=$!
  /usr/bin/python3 "$2/atspi_check.py"; rc=$?
  kill $player $launcher 2>/dev/null
  exit $rc' atspi "$work" "$here"
