#!/usr/bin/env bash
# Screenshots of the main window under Xvfb: after start-up (empty playlist) and while a song
# plays (a default playlist of the test fixtures, row 3 double-clicked, row 5 selected).
# Usage: bench/ui/screenshot.sh BUILD_DIR [DISPLAY_NUMBER] [OUT_PREFIX]
# Writes OUT_PREFIX_startup.png and OUT_PREFIX_playing.png (default /tmp/shot_main_*).
set -euo pipefail
build=$(realpath "${1:?build folder}")
display=:${2:-91}
out=${3:-/tmp/shot_main}
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi
export DISPLAY=$display SDL_AUDIODRIVER=dummy

# The window sits at (402, 192); cut it out with a margin.
shot() { import -window root "$work/full.png"; convert "$work/full.png" -crop 400x520+397+187 +repage "$1"; }

# 1: start-up with a pointer file that names no playlist, so the playlist is empty.
mkdir -p "$work/empty/Configure"
cp "$build/app/tumblewick" "$work/empty/"
printf '\r\n' > "$work/empty/Configure/defaultplaylist.con"
"$work/empty/tumblewick" &
pids+=($!)
sleep 1.5
shot "${out}_startup.png"
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true; unset 'pids[-1]'

# 2: a default playlist of five songs; row 3 plays, row 5 is selected.
mkdir -p "$work/full/Configure"
cp "$build/app/tumblewick" "$work/full/"
{
  printf '#EXTM3U\r\n'
  for f in short1 cbr44s vbr_notag_3min len3_5 short5; do
    printf '#EXTINF:1,%s\r\n%s\r\n' "$f" "$build/fixtures/$f.mp3"
  done
} > "$work/full/demo.m3u"
printf '%s\r\n' "$work/full/demo.m3u" > "$work/full/Configure/defaultplaylist.con"
"$work/full/tumblewick" &
pids+=($!)
sleep 1.5
# Client area starts below the menu bar; rows are 13 px from the list's inner top.
top=$(xdotool search --sync --onlyvisible --name '^Tumblewick' getwindowgeometry | sed -n 's/.*Position: [0-9]*,\([0-9]*\).*/\1/p' | head -1)
menu=$((top + 21))
xdotool mousemove 420 $((menu + 127 + 2 + 2 * 13 + 6)) click --repeat 2 --delay 80 1
sleep 0.5
xdotool mousemove 420 $((menu + 127 + 2 + 4 * 13 + 6)) click 1
sleep 1
shot "${out}_playing.png"
echo "wrote ${out}_startup.png ${out}_playing.png"
