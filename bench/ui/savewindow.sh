#!/usr/bin/env bash
# Save against Open (append) of the same playlist through the real window under Xvfb with
# openbox: ROWS rows naming distinct hard links to one real MP3 (a copy of it per 50 000 rows,
# all in the page cache), so a save
# measures every row. Each figure runs from the Enter that confirms the file dialog until the
# player's CPU time stops growing (the Open ends at the "make it the default" question).
# Usage: bench/ui/savewindow.sh BUILD_DIR [DISPLAY_NUMBER=94] [ROWS=100000]
# With PERF_OUT=FILE the save is recorded by perf into FILE.
set -euo pipefail
build=$(realpath "${1:?build folder}")
display=:${2:-94}
rows=${3:-100000}
source "$(dirname "$0")/xsession.sh"

mkdir -p "$work/links"
cp "$build/fixtures/cbr44s.mp3" "$work/song.mp3"
printf '#EXTM3U\r\n' > "$work/empty.m3u"
# A file takes 65 000 links at most: one copy of the song per 50 000 rows.
python3 -c 'import os, shutil, sys
for i in range(int(sys.argv[2])):
    src = "%s/song%d.mp3" % (sys.argv[1], i // 50000)
    if i % 50000 == 0: shutil.copyfile(sys.argv[1] + "/song.mp3", src)
    os.link(src, "%s/links/l%d.mp3" % (sys.argv[1], i))' "$work" "$rows"
awk -v n="$rows" -v dir="$work/links" 'BEGIN { printf "#EXTM3U\r\n"; for (i = 0; i < n; i++) printf "#EXTINF:3,l%d.mp3\r\n%s/l%d.mp3\r\n", i, dir, i }' > "$work/list.m3u"
cat "$work"/song*.mp3 > /dev/null

start_player "$build/app/tumblewick" "$work/empty.m3u"
dialog() { # X Y PATH: clicks the button at X,Y of the client area, types PATH, confirms
  xdotool mousemove --window "$wid" "$1" $((menu + $2)) click 1
  sleep 1.5
  xdotool key ctrl+a
  xdotool type --delay 5 "$3"
  sleep 0.3
  settle_ms "$player" 300 >/dev/null
  xdotool key Return
  settle_ms "$player" 300
}
open_ms=$(dialog 213 427 "$work/list.m3u")
xdotool key Escape # "no" to the default-playlist question
sleep 0.5
[ -z "${PERF_OUT:-}" ] || { perf record -F 2000 -o "$PERF_OUT" -p "$player" >/dev/null 2>&1 & perf_pid=$!; }
save_ms=$(dialog 240 427 "$work/saved.m3u")
[ -z "${PERF_OUT:-}" ] || { kill -INT "$perf_pid"; wait "$perf_pid" || true; }
lines=$(wc -l < "$work/saved.m3u" || echo 0)
echo "open (append) of $rows rows: $open_ms ms; save: $save_ms ms; ratio $(awk -v s="$save_ms" -v o="$open_ms" 'BEGIN { printf "%.2f", s / o }')"
echo "saved file: $lines lines (expected $((2 * rows + 1))); first rows:"
head -3 "$work/saved.m3u"
