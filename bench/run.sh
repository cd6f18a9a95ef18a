#!/usr/bin/env bash
# Builds every benchmark and runs them all: each program's own table first, then one summary
# table with the figure and the bar of every row. Exits non-zero when a bar is missed.
# Usage: bench/run.sh [BUILD_DIR=build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fixtures bench_audio bench_playlist bench_window \
  bench_startup_list bench_bare_window bench_mapwait tumblewick >/dev/null
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

section() { printf '\n== %s\n' "$1"; }
run() { # NAME COMMAND...: runs it, keeps its table, shows it
  local name=$1; shift
  section "$name"
  "$@" 2>"$out/$name.err" | tee "$out/$name.txt" || { cat "$out/$name.err" >&2; return 1; }
}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
run audio "$build/bench/audio/bench_audio" "$build/fixtures"
run playlist "$build/bench/playlist/bench_playlist"
run window "$build/bench/ui/bench_window"
run startup_empty bash bench/startup/run.sh "$build" 11 0
run startup_10k bash bench/startup/run.sh "$build" 11 10000
# Under Xvfb + openbox on a display of its own (TW_BENCH_DISPLAY, 99 unless told).
run startup_x env -u QT_QPA_PLATFORM bash bench/startup/xstart.sh "$build" 15 "${TW_BENCH_DISPLAY:-99}"
# The sound server side on a private PulseAudio server, against mpg123 (needs pulseaudio,
# pulseaudio-utils, mpg123; skipped without them).
have_pulse=0
if command -v pulseaudio >/dev/null && command -v parec >/dev/null && command -v mpg123 >/dev/null; then
  have_pulse=1
  cmake --build "$build" -j"$(nproc)" --target pulse_player >/dev/null
  run pulse env -u SDL_AUDIODRIVER bash bench/pulse/run.sh "$build" 20
fi

# ---- Summary: one row per figure. `pick FILE PATTERN FIELD` takes a field of the first match.
pick() { awk -v pat="$2" -v f="$3" 'index($0, pat) { print $f; exit }' "$out/$1.txt"; }
missed=0
row() { # LABEL FIGURE UNIT BAR-OP BAR-VALUE
  local label=$1 fig=$2 unit=$3 op=$4 bar=$5 verdict
  if [ -z "$fig" ]; then verdict="MISSING"; missed=1
  elif [ "$op" = "-" ]; then verdict="(no bar)"
  elif awk -v a="$fig" -v b="$bar" -v op="$op" 'BEGIN { exit !((op == "<" && a < b) || (op == "<=" && a <= b)) }'
  then verdict="ok"
  else verdict="OVER"; missed=1; fi
  printf '%-62s %12s %-6s %2s %-8s %s\n' "$label" "${fig:--}" "$unit" "$op" "$bar" "$verdict"
}
# Fields counted from the end of the line survive longer labels.
lastbut() { awk -v pat="$2" -v k="$3" 'index($0, pat) { print $(NF - k); exit }' "$out/$1.txt"; }

section "summary"
printf '%-62s %12s %-6s %-11s %s\n' "figure" "value" "unit" "bar" ""
row "length probe (create, length, free), median per tagged file" \
  "$(awk '/^length probe/ { for (i = 1; i <= NF; i++) if ($i == "ms") { print $(i - 1); exit } }' "$out/audio.txt")" ms "<" 0.1
while read -r line; do
  label=$(sed 's/ \{2,\}.*//' <<<"$line")
  pct=$(sed -n 's/.*layer vs plain: \([-+0-9.]*\) %.*/\1/p' <<<"$line" | tr -d +)
  row "decode cost, layer vs plain libmpg123: ${label#decode CPU per audio second, }" "$pct" "%" "<=" 10
done < <(grep '^decode CPU' "$out/audio.txt" | grep -v 'n/a')
row "resampler CPU per second of 48 kHz audio, share of its decode" \
  "$(awk '/^resampler CPU per 48 kHz/ { print $(NF - 1); exit }' "$out/audio.txt")" x - ""
row "playing a 48 kHz file vs the same at 44.1 kHz, process CPU ratio" \
  "$(awk '/^playing 48 kHz vs/ { for (i = 1; i <= NF; i++) if ($i == "ratio") { print $(i + 1); exit } }' "$out/audio.txt")" x "<=" 1.5
row "playlist read, 100 000 entries (readM3u, best)" "$(lastbut playlist 'readM3u (warm file)' 6)" ms "<" 80
row "playlist write, 100 000 entries (format + atomic write, best)" \
  "$(lastbut playlist 'formatM3u + writeFileAtomically' 3)" ms - ""
worst_filter=$(grep '^filterTitles' "$out/playlist.txt" | awk '{ print $(NF - 6) }' | sort -n | tail -1)
row "filterTitles over 100 000 titles, slowest needle (best of runs)" "$worst_filter" ms "<" 10
row "open a 100 000-entry playlist into the visible list" "$(lastbut window 'open a 100 000-entry' 5)" ms "<" 300
row "save 1 000 real songs (warm)" "$(lastbut window 'save 1 000 real songs' 5)" ms "<" 500
row "add 10 000 files in one multi-select" "$(lastbut window 'add 10 000 files' 5)" ms "<" 100
row "\"Clear Playlist\" on 100 000 rows" "$(lastbut window 'Clear Playlist' 5)" ms "<" 100
row "worst gap between two songs, delay 0, 20 transitions (disk driver)" "$(lastbut window 'worst gap' 5)" ms "<=" 50
row "worst error of a 1 s delay between songs, 20 transitions (disk driver)" "$(lastbut window 'worst error of the 1 s' 5)" ms "<=" 50
row "start of a 48 MB untagged MP3 (probe + play, median)" \
  "$(awk '/^start of a .* untagged MP3/ { for (i = 1; i <= NF; i++) if ($i == "ms") { print $(i - 1); exit } }' "$out/audio.txt")" ms "<" 300
ratio() { awk -v pat="$2" 'index($0, pat) { for (i = 1; i < NF; i++) if ($i == "ratio") { print $(i + 1); exit } }' "$out/$1.txt"; }
row "save, 20 000 distinct files, per row vs mpg123_new+open+length+close" "$(ratio window 'save of 20 000 distinct')" "x" "<=" 0.6
row "save again (lengths remembered), per row vs the same reference" "$(ratio window 'save again')" "x" "<=" 0.25
row "one removal at 1 000 000 rows vs at 1 000 rows" "$(ratio window 'one removal at')" "x" "<=" 20
row "Jump search, one key at 1 000 000 rows (all match) vs filterTitles" "$(ratio window 'Jump search')" "x" "<=" 1.5
row "resident memory after 1 000 000 rows opened and cleared, above empty" \
  "$(lastbut window 'resident memory after 1 000 000' 6)" MB "<=" 20
xfig() { sed -n "s/^$1 $2 median=\([0-9.]*\).*/\1/p" "$out/startup_x.txt"; }
row "start-up vs bare Qt window, X11 launch to map, quiet (median ratio)" "$(xfig quiet ratio)" "" "<=" 1.15
row "start-up vs bare Qt window, two CPU hogs running (median ratio)" "$(xfig load ratio)" "" "<=" 1.3
row "resident memory 0.5 s after the window maps (median, X11)" \
  "$(xfig quiet player_rss_kb | awk '{ printf "%.1f", $1 / 1024 }')" MB "<=" 34
row "start-up to window shown, empty playlist (median, from launch)" \
  "$(sed -n 's/^launch_to_shown_ms median=\([0-9]*\).*/\1/p' "$out/startup_empty.txt")" ms "<" 250
row "resident memory after start, empty playlist" \
  "$(sed -n 's/^rss_kb max=\([0-9]*\).*/\1/p' "$out/startup_empty.txt" | awk '{ printf "%.1f", $1 / 1024 }')" MB "<" 60
row "start-up to window shown, 10 000-entry default playlist (median)" \
  "$(sed -n 's/^launch_to_shown_ms median=\([0-9]*\).*/\1/p' "$out/startup_10k.txt")" ms "<" 250
row "resident memory after start, 10 000-entry default playlist" \
  "$(sed -n 's/^rss_kb max=\([0-9]*\).*/\1/p' "$out/startup_10k.txt" | awk '{ printf "%.1f", $1 / 1024 }')" MB "<" 60
if ((have_pulse)); then
  pfig() { awk -v pat="$1" -v f="$2" 'index($0, pat) == 1 { print $f; exit }' "$out/pulse.txt"; }
  pmed() { sed -n "s/^$1 $2 median=\([0-9.]*\).*/\1/p" "$out/pulse.txt"; }
  row "seek to sound at the sink's monitor, player (median)" "$(pmed player seek_to_sound_ms)" ms "<=" 30
  row "seek to sound, player vs mpg123 -R JUMP (ratio of medians)" "$(pfig 'seek_to_sound ratio' 3)" x - ""
  row "pause to silence at the sink's monitor, player (median)" "$(pmed player pause_to_silence_ms)" ms "<=" 30
  row "stop to silence at the sink's monitor, player (median)" "$(pmed player stop_to_silence_ms)" ms "<=" 30
  row "sound server's CPU while playing, player vs mpg123 -o pulse" "$(pfig 'server_cpu ratio' 3)" x "<=" 1.0
  row "the audio layer's own CPU while playing vs mpg123 -o pulse" "$(pfig 'own_cpu ratio' 3)" x - ""
  row "audio layer's wake-ups a second, idle" "$(sed -n 's/^wakeups idle per_s=//p' "$out/pulse.txt")" "/s" "<=" 2.5
  row "audio layer's wake-ups a second, paused" "$(sed -n 's/^wakeups paused per_s=//p' "$out/pulse.txt")" "/s" "<=" 2.5
  row "audio layer's wake-ups a second, playing" "$(pfig 'wakeups playing player' 4)" "/s" "<=" 61
  row "release of the output, server answering" "$(sed -n 's/^answering_server exit_ms=\([0-9]*\).*/\1/p' "$out/pulse.txt")" ms "<=" 500
fi
echo
if ((missed)); then echo "SOME BARS MISSED (timings on a busy machine vary: run again when idle)"; exit 1; fi
echo "all bars met"
