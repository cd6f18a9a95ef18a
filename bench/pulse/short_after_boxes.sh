#!/usr/bin/env bash
# A very short song after two rows that cannot be opened, walked by the advance in the real
# window: each failing row's box is answered after a person's pause (long enough for the idle
# device to close), and the 27 ms song's 3 kHz tone is looked for at a private PulseAudio null
# sink's monitor. Prints how many walks it was heard in.
# Needs: xvfb, openbox, xdotool, pulseaudio (or pipewire with SERVER=pipewire), pulseaudio-utils,
# sox, lame, python3.
# Usage: bench/pulse/short_after_boxes.sh [BUILD=build] [WALKS=6] [PAUSE_SECONDS=1.5]
set -u
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
walks=${2:-6}
pause=${3:-1.5}
. bench/pulse/private_desktop.sh

tone() { sox -D -n -r 44100 -c 2 -b 16 "$work/$1.wav" synth "$2" sine "$3" vol "$4" && lame --quiet "$work/$1.wav" "$work/$1.mp3"; }
tone a 1 300 0.3
tone s 0.027 3000 0.9
tone b 1 500 0.3
mkdir -p "$work/app/Configure"
cp "$build/app/tumblewick" "$work/app/"
{
  printf '#EXTM3U\r\n'
  printf '#EXTINF:1,a\r\n%s\r\n' "$work/a.mp3"
  printf '#EXTINF:1,x1\r\n%s\r\n' "$work/missing1.mp3"
  printf '#EXTINF:1,x2\r\n%s\r\n' "$work/missing2.mp3"
  printf '#EXTINF:0,s\r\n%s\r\n' "$work/s.mp3"
  printf '#EXTINF:1,b\r\n%s\r\n' "$work/b.mp3"
} >"$work/walk.m3u"
printf '%s\r\n' "$work/walk.m3u" >"$work/app/Configure/defaultplaylist.con"

# 10 ms windows where the 3 kHz tone stands above the other two.
heard_windows() {
  python3 - "$1" <<'PY'
import array, math, sys
a = array.array('h'); a.frombytes(open(sys.argv[1], 'rb').read()); left = a[::2]
def power(seg, f):
    k = 2 * math.cos(2 * math.pi * f / 44100); s1 = s2 = 0.0
    for x in seg:
        s0 = x + k * s1 - s2; s2 = s1; s1 = s0
    return s1 * s1 + s2 * s2 - k * s1 * s2
w = 441; hits = 0
for i in range(0, len(left) - w, w):
    seg = left[i:i + w]
    if max(abs(x) for x in seg) >= 3000 and power(seg, 3000) > 4 * max(power(seg, 300), power(seg, 500)):
        hits += 1
print(hits)
PY
}

heard=0
for i in $(seq "$walks"); do
  "$work/app/tumblewick" &
  app=$!
  win=$(xdotool search --sync --onlyvisible --name '^Tumblewick' | head -1)
  xdotool windowactivate --sync "$win" 2>/dev/null
  sleep 0.5
  parec -d bench.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$work/walk$i.raw" &
  rec=$!
  sleep 0.3
  xdotool key Down; sleep 0.1; xdotool key Up; sleep 0.1; xdotool key Return # row 0 plays
  for _ in 1 2; do sleep "$pause"; xdotool key Return; done                  # the two boxes
  sleep 3
  kill "$rec" "$app"; wait "$rec" "$app" 2>/dev/null
  n=$(heard_windows "$work/walk$i.raw")
  echo "walk $i: the short song in $n windows of 10 ms"
  [ "$n" -gt 0 ] && heard=$((heard + 1))
done
echo "short song after two failing rows heard in $heard of $walks walks"
