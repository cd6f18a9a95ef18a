#!/usr/bin/env bash
# Usage: install_test.sh BUILD_DIR
# The prefix holds a space, as a home folder may: the desktop entry must quote its Exec.
set -euo pipefail
build=$(realpath "${1:?build folder}")
work=$(mktemp -d)
prefix="$work/user home/.local"
bus_pid="" prog_pid=""
mkdir -m 700 "$work/run"
cleanup() {
  [ -z "$prog_pid" ] || kill -KILL "$prog_pid" 2>/dev/null || true
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

lib="$prefix/lib/tumblewick"
[ -x "$lib/tumblewick" ] || fail "no program in $lib"
[ -L "$prefix/bin/tumblewick" ] || fail "bin/tumblewick is not a link"
[ "$(readlink "$prefix/bin/tumblewick")" = "../lib/tumblewick/tumblewick" ] || fail "link target"
pointer="$lib/Configure/defaultplaylist.con"
[ "$(od -An -tx1 "$pointer" | tr -d ' \n')" = "0d0a" ] || fail "pointer file is not one empty line"
cmp -s "$prefix/share/icons/hicolor/scalable/apps/tumblewick.svg" "$(dirname "$0")/../../resources/tumblewick.svg" \
  || fail "icon"

entry="$prefix/share/applications/tumblewick.desktop"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate says: $report"
for line in "Type=Application" "Name=Tumblewick" "Icon=tumblewick" "Categories=AudioVideo;Audio;Player;" \
            "Exec=\"$prefix/bin/tumblewick\" %F"; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks: $line"
done
grep -q '^Comment=.' "$entry" || fail "desktop entry lacks a Comment"
for type in audio/mpeg audio/x-mpegurl audio/mp3 audio/x-mp3 audio/x-mpeg audio/mpegurl application/x-mpegurl; do
  grep -q "^MimeType=\(.*;\)\?$type;" "$entry" || fail "desktop entry does not offer $type"
done

# A second install keeps the user's default playlist.
printf '/music/mine.m3u\r\n' >"$pointer"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(cat "$pointer")" = $'/music/mine.m3u\r' ] || fail "a reinstall replaced the pointer file"

# A private session bus; the player's name appears on it only once start-up is over and the
# window shown: a box during start-up would hold it back.
read -r address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
[ -n "$bus_pid" ] || fail "no dbus-daemon"
name=org.mpris.MediaPlayer2.tumblewick
has_name() {
  dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q 'boolean true'
}
# start_player ADDRESS: through the bin link, from an unrelated folder, with no display.
start_player() {
  env -C "$work" -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="$1" \
    "$prefix/bin/tumblewick" >"$work/out" 2>"$work/err" &
  prog_pid=$!
}
# Nothing on its outputs but the headless platform's note that it has no window manager.
silent() {
  ! grep -vxF 'This plugin does not support propagateSizeHints()' "$work/out" "$work/err" | grep -q .
}
stop_player() {
  kill -TERM "$prog_pid"
  wait "$prog_pid" 2>/dev/null || true
  prog_pid=""
}
# wait_name SECONDS: true once the name is on the bus; false at the deadline or if the player died.
wait_name() {
  local deadline=$((SECONDS + $1))
  while ((SECONDS < deadline)); do
    has_name && return 0
    kill -0 "$prog_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

printf '\r\n' >"$pointer"
start_player "$address"
started=$(date +%s%N)
wait_name 60 || { cat "$work/err"; fail "the installed player did not come up on the bus"; }
# How long a start takes here (the sanitizer build is slow): the waits below for what must not
# happen are tied to it rather than fixed.
up_ms=$((($(date +%s%N) - started) / 1000000))
settle=$(((3 * up_ms + 999) / 1000))
((settle >= 2)) || settle=2
identity=$(dbus-send --bus="$address" --print-reply=literal --dest="$name" /org/mpris/MediaPlayer2 \
  org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2 string:Identity)
[ "$(echo $identity)" = "variant Tumblewick" ] || fail "Identity: $identity"
sleep 1 # a few ticks of its timers
kill -0 "$prog_pid" || fail "the player ended by itself"
silent || { cat "$work/out" "$work/err"; fail "the player printed something"; }

# "Open with", as the desktop runs the entry's Exec line: a second start with a song hands it
# to the running player and ends. The song's name is Latin-1, not UTF-8.
song="$work/caf"$'\xe9'".mp3"
cp "$build/fixtures/cbr44s.mp3" "$song"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
eval "set -- ${exec_line% %F}"
env -C "$work" -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="$address" \
  timeout 30 "$@" "$song" >"$work/out2" 2>"$work/err2" || { cat "$work/err2"; fail "the second start did not end by itself"; }
metadata() {
  dbus-send --bus="$address" --print-reply=literal --dest="$name" /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:Metadata
}
deadline=$((SECONDS + 10))
until metadata | grep -qF "/caf%E9.mp3"; do
  ((SECONDS < deadline)) || { metadata; fail "the running player does not play the song handed to it"; }
  sleep 0.2
done
stop_player
has_name && fail "the name outlived the player"

# The control: a pointer file naming a playlist that is gone gives the error box at start-up,
# and the name must then stay away. This also shows the program, started through the link,
# reads the pointer file beside its real executable.
printf '%s\r\n' "$work/gone.m3u" >"$pointer"
start_player "$address"
! wait_name "$((settle + 1))" || fail "no box held the start-up back: the check above proves nothing"
kill -0 "$prog_pid" || fail "the player died instead of showing its box"
stop_player

# Without a session bus the player starts all the same and says nothing.
printf '\r\n' >"$pointer"
start_player "unix:path=$work/no-bus"
sleep "$settle"
kill -0 "$prog_pid" || { cat "$work/err"; fail "the player ended without a bus"; }
silent || { cat "$work/out" "$work/err"; fail "the player printed something without a bus"; }
stop_player
echo "install: ok"
