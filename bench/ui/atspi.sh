#!/usr/bin/env bash
# What a screen reader finds, through AT-SPI (needs at-spi2-core and python3-pyatspi, not
# installed by the set-up): the push buttons' names, the bars' names, and the volume read-out
# after the volume bar is set to 10 from outside. Runs the player on an X display given as $2
# (an Xvfb with a window manager, as bench/ui/screenshot.sh starts).
set -euo pipefail
build=${1:-build}
export DISPLAY=:${2:-91}
dbus-run-session -- bash -c "
  /usr/libexec/at-spi-bus-launcher --launch-immediately & launcher=\$!
  sleep 1
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 $build/app/tumblewick & player=\$!
  /usr/bin/python3 $(dirname "$0")/atspi_check.py; rc=\$?
  kill \$player \$launcher
  exit \$rc"
