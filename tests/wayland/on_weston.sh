#!/usr/bin/env bash
# Runs a program on a private Weston with Qt's Wayland plugin. Weston runs as a window of a
# private Xvfb, so its own key bindings (Super+Shift+M, Super+Shift+F) can be pressed from
# outside: the program finds that X display in TW_WESTON_X_DISPLAY.
set -euo pipefail
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=tw-test-$$
weston_log=$runtime/weston.log
xvfb_pid=""
weston_pid=""
cleanup() {
  [ -n "$weston_pid" ] && { kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; }
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$runtime"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$runtime/display" >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$runtime/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$runtime/xvfb.log"; exit 1; }
  sleep 0.1
done
[ -s "$runtime/display" ] || { echo "Xvfb did not start"; cat "$runtime/xvfb.log"; exit 1; }
display=:$(head -n1 "$runtime/display")

DISPLAY=$display XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --no-config \
  --socket="$socket" --width=1200 --height=900 --idle-time=0 >"$weston_log" 2>&1 &
weston_pid=$!
for _ in $(seq 150); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$weston_log"; exit 1; }
  sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "weston did not start"; cat "$weston_log"; exit 1; }
# Keys typed on the X display go to the window under the pointer: Weston's.
DISPLAY=$display xdotool mousemove 1190 890
TW_WESTON_X_DISPLAY=$display XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@"
