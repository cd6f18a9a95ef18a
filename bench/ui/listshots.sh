#!/usr/bin/env bash
# Screenshots of the lists under Xvfb with openbox: the main window with a 3 000-row playlist
# scrolled down, a row playing (paused) and another selected; Jump with the results of a search,
# one chosen; Enqueue with results, one under the pointer, and three queued.
# Usage: bench/ui/listshots.sh BUILD_DIR_OR_PROGRAM [DISPLAY_NUMBER=130] [OUT_DIR=/tmp/listshots]
# (a program alone plays the songs of FIXTURES, build/fixtures unless told)
# Writes OUT_DIR/main.png, jump.png, enq.png and list.png (the playlist alone, without the
# read-outs whose time may differ by a tick between runs).
set -euo pipefail
program=$(realpath "${1:?build folder or program}")
fixtures=${FIXTURES:-$(dirname "$0")/../../build/fixtures}
if [ -d "$program" ]; then fixtures=$program/fixtures; program=$program/app/tumblewick; fi
fixtures=$(realpath "$fixtures")
display=:${2:-130}
out=${3:-/tmp/listshots}
mkdir -p "$out"
source "$(dirname "$0")/xsession.sh"

awk -v n=3000 -v song="$fixtures/len3_5.mp3" 'BEGIN { printf "#EXTM3U\r\n"; for (i = 0; i < n; i++) printf "#EXTINF:3,Artist %d - Song number %d\r\n%s\r\n", i % 13, i, song }' > "$work/big.m3u"
start_player "$program" "$work/big.m3u"
key() { xdotool key --delay 60 "$@"; sleep 0.2; }
xdotool mousemove --window "$wid" 100 $((menu + 127 + 2 + 2 * 13 + 6)) click 1
sleep 0.3
key Next Next Next Next Next
key Return
sleep 0.5
key XF86AudioPause
key Down Down
sleep 0.5
import -window "$wid" "$out/main.png"
convert "$out/main.png" -crop 375x283+4+$((menu + 127)) +repage "$out/list.png"

key j
jump=$(xdotool search --sync --onlyvisible --name '^Tumblewick-Jump$' | head -1)
sleep 0.5
xdotool type --delay 40 "number 12"
sleep 0.5
key Tab Down Down Down
import -window "$jump" "$out/jump.png"
key Tab Tab space # Close
sleep 0.3
xdotool mousemove --window "$wid" 100 $((menu + 127 + 2 + 4 * 13 + 6)) click 1
sleep 0.3
key v
enq=$(xdotool search --sync --onlyvisible --name '^Enquee!$' | head -1)
sleep 0.5
xdotool mousemove --window "$enq" 100 23 click 1
sleep 0.2
xdotool type --delay 40 "number 7"
sleep 0.5
for r in 1 3 5; do
  xdotool mousemove --window "$enq" 60 $((40 + 2 + r * 13 + 6)) click 1
  sleep 0.2
  xdotool mousemove --window "$enq" 50 $((335 + 12)) click 1
  sleep 0.2
done
xdotool mousemove --window "$enq" 60 $((40 + 2 + 2 * 13 + 6))
sleep 0.5
import -window "$enq" "$out/enq.png"
echo "wrote $out/main.png $out/list.png $out/jump.png $out/enq.png"
