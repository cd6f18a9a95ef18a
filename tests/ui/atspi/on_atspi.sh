#!/usr/bin/env bash
# Runs a program on a private X display, in a private D-Bus session whose
# accessibility bus is up: Qt's bridge to assistive technology then comes alive, and with it the
# events a screen reader hears (offscreen, Qt sends none).
set -euo pipefail
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# libxkbcommon-x11 copies a keymap name with strndup from a buffer bounded by its length, not
# ended by a zero: valid, but the sanitizer's strict string checks read on to find a zero.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bus=$!
  "$@"; rc=$?
  kill $bus 2>/dev/null; wait $bus 2>/dev/null
  exit $rc' on_atspi "$@"
