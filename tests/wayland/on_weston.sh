#!/usr/bin/env bash
# Runs a program on a private headless Weston, with Qt's Wayland plugin.
set -euo pipefail
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=tw-test-$$
weston_log=$runtime/weston.log
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --no-config --socket="$socket" \
  --width=1200 --height=900 --idle-time=0 >"$weston_log" 2>&1 &
weston_pid=$!
cleanup() { kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
for _ in $(seq 100); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$weston_log"; exit 1; }
  sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "weston did not start"; cat "$weston_log"; exit 1; }
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@"
