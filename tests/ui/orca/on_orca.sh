#!/usr/bin/env bash
# Runs orca_check.py against the player with the screen reader itself: a private Xvfb with
# openbox, a private D-Bus session with its accessibility bus, speech-dispatcher speaking into
# ALSA's null device, and Orca writing every utterance to its debug log, which the check reads.
# Exits 77 (skipped) where Orca or the desktop tools it needs are not installed.
# Usage: tests/ui/orca/on_orca.sh PLAYER FIXTURE_DIR
set -euo pipefail
for tool in orca speech-dispatcher Xvfb openbox xdotool dbus-run-session dbus-send realpath mktemp; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
player=$(realpath "$1")
fixtures=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${TW_KEEP_ORCA_LOG:-}" ] && cp "$work/orca.log" "$TW_KEEP_ORCA_LOG"; rm -rf "$work"
}
trap cleanup EXIT

# A home of its own: Orca's settings, speech-dispatcher's configuration and the sound device.
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config \
  XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/speech-dispatcher"
chmod 700 "$XDG_RUNTIME_DIR"
# Speech goes nowhere, at its real pace: without a device it would block Orca on its first word.
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
cat > "$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<'CONF'
AudioOutputMethod "alsa"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
CONF
unset QT_QPA_PLATFORM
export SDL_AUDIODRIVER=dummy

# TW_ORCA_DISPLAY names the display to take (a number); else the first free one.
if [ -n "${TW_ORCA_DISPLAY:-}" ]; then
  Xvfb ":$TW_ORCA_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$TW_ORCA_DISPLAY" ] && break; sleep 0.1; done
  sleep 0.2
  # Another server holding the display makes this one exit; its socket is not ours to use.
  kill -0 "${pids[0]}" 2>/dev/null && echo "$TW_ORCA_DISPLAY" > "$work/display"
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
fi
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)

# libxkbcommon-x11 copies a keymap name with strndup from a buffer bounded by its length.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
export TW_PLAYER=$player TW_FIXTURES=$fixtures TW_WORK=$work
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bus=$!
  /usr/bin/python3 "$1/orca_line_buffered.py" --user-prefs "$TW_WORK/orca" --debug-file "$TW_WORK/orca.log" \
    >"$TW_WORK/orca.out" 2>&1 & orca=$!
  /usr/bin/python3 "$1/orca_check.py"; rc=$?
  kill $orca 2>/dev/null; sleep 0.5; kill -9 $orca 2>/dev/null
  kill $bus 2>/dev/null; wait 2>/dev/null
  exit $rc' on_orca "$here"
