#!/usr/bin/env bash
# A held Delete and Clear Playlist on a 1 000 000-row playlist, through the real window under
# Xvfb with openbox: the player starts with a default playlist whose rows all name one real MP3,
# the row "Track 500000" is chosen by typing, Delete is held for 2 s, and the time from the
# release until the player's CPU time stops growing is printed; then "Clear Playlist" is
# clicked and the resident memory read 2 s later, beside the figures after start.
# Usage: bench/ui/bigwindow.sh BUILD_DIR [DISPLAY_NUMBER=93] [ROWS=1000000]
# With SHOTS=DIR the window is saved as DIR/before.png and DIR/after.png around the held key.
set -euo pipefail
build=$(realpath "${1:?build folder}")
display=:${2:-93}
rows=${3:-1000000}
source "$(dirname "$0")/xsession.sh"

cp "$build/fixtures/cbr44s.mp3" "$work/song.mp3"
awk -v n="$rows" -v song="$work/song.mp3" 'BEGIN { printf "#EXTM3U\r\n"; for (i = 0; i < n; i++) printf "#EXTINF:3,Track %d\r\n%s\r\n", i, song }' > "$work/big.m3u"
start_player "$build/app/tumblewick" "$work/big.m3u"
settle_ms "$player" >/dev/null
echo "rss after start with $rows rows: $(rss "$player") MB"
xdotool mousemove --window "$wid" 100 $((menu + 127 + 40)) click 1
sleep 0.3
xdotool type --delay 20 "Track $((rows / 2))"
sleep 0.8
settle_ms "$player" >/dev/null
shot() { [ -z "${SHOTS:-}" ] || import -window "$wid" "$SHOTS/$1.png"; }
shot before
xdotool keydown Delete
sleep 2
xdotool keyup Delete
echo "held Delete 2 s: busy for $(settle_ms "$player") ms after the release"
shot after
xdotool mousemove --window "$wid" 120 $((menu + 416 + 11)) click 1
sleep 2
settle_ms "$player" >/dev/null
echo "rss 2 s after Clear Playlist: $(rss "$player") MB"
