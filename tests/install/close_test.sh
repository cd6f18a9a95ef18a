#!/usr/bin/env bash
# Usage: close_test.sh PROGRAM SONG RELEASE_BOUND_MS EXIT_BOUND_MS
# Closing the main window through the window manager (openbox, Alt+F4) on a private Xvfb and a
# private session bus: the media controls' name is free at once, a start through "Open with" in
# the moments that follow becomes a player of its own, and the process ends within the bound.
set -euo pipefail
program=$(realpath "${1:?program}")
song=$(realpath "${2:?song}")
release_ms=${3:?name release bound in ms}
bound_ms=${4:?exit bound in ms}
work=$(mktemp -d)
mkdir -m 700 "$work/run"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The program beside a pointer file of its own that names no playlist: no box at start.
mkdir -p "$work/bin/Configure"
cp "$program" "$work/bin/tumblewick"
printf '\r\n' >"$work/bin/Configure/defaultplaylist.con"

# Xvfb picks a free display itself and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
# A window mapped while the manager still starts may never be managed.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
read -r address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
pids+=("$bus_pid")
export DBUS_SESSION_BUS_ADDRESS=$address XDG_RUNTIME_DIR=$work/run
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# libxkbcommon-x11 copies a keymap name with strndup from a buffer bounded by its length, not
# by a NUL: strict string checks read past it. Not a fault of the program's.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"

name=org.mpris.MediaPlayer2.tumblewick
bus() { dbus-send --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus "$@" 2>/dev/null; }
owner_pid() { bus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" | awk '{ print $2 }'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# start_player: as the desktop's "Open with" starts it, with the song.
# on_bus PID NOT_UP ENDED: waits up to 60 s until PID holds the bus name; fails with NOT_UP when
# it does not by then, with ENDED when the process ends first.
on_bus() {
  local deadline=$((SECONDS + 60))
  until [ "$(owner_pid)" = "$1" ]; do
    ((SECONDS < deadline)) || { cat "$work/err"; fail "$2"; }
    kill -0 "$1" 2>/dev/null || { cat "$work/err"; fail "$3"; }
    sleep 0.1
  done
}

start_player() {
  env -C "$work" "$work/bin/tumblewick" "$song" >>"$work/err" 2>&1 &
  player=$!
  pids+=("$player")
}

start_player
first=$player
on_bus "$first" "the player did not come up on the bus" "the player ended at start"
# The window manager gives the new window the focus; the keys then go to it.
deadline=$((SECONDS + 20))
until [ "$(xdotool getactivewindow getwindowpid 2>/dev/null)" = "$first" ]; do
  ((SECONDS < deadline)) || fail "the main window never had the focus"
  sleep 0.1
done
sleep 0.5

closed=$(now_ms)
xdotool key alt+F4
# A start at once, while the first one ends: it must keep its song and stay.
start_player
second=$player
released="" ended=""
while [ -z "$ended" ] || [ -z "$released" ]; do
  t=$(now_ms)
  ((t - closed < 10000)) || fail "the player did not end or the name stayed (released: ${released:-no})"
  [ -z "$released" ] && [ "$(owner_pid)" != "$first" ] && released=$((t - closed))
  if [ -z "$ended" ] && ! kill -0 "$first" 2>/dev/null; then
    ended=$((t - closed))
    [ -n "$released" ] || fail "the process ended holding the name"
  fi
  sleep 0.005
done
wait "$first" && code=0 || code=$?
((code == 0)) || fail "the closed player exited with $code"
echo "close to name released: ${released} ms (bound ${release_ms} ms); close to exit: ${ended} ms (bound ${bound_ms} ms)"
((released <= release_ms)) || fail "the name was released ${released} ms after the close"
((ended <= bound_ms)) || fail "the process ended ${ended} ms after the close"

on_bus "$second" "the start after the close did not become a player of its own" \
  "the start after the close ended: it handed its song over"
title=$(dbus-send --print-reply=literal --dest="$name" /org/mpris/MediaPlayer2 \
  org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:Metadata | grep -A1 xesam:title || true)
echo "$title" | grep -qF "$(basename "$song")" || fail "the new player does not play its song: $title"
echo "close: ok"
