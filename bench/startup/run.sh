#!/usr/bin/env bash
# Start-up to the main window shown with a default playlist of N entries (10 000 unless told;
# 0 starts with a pointer file naming none, an empty playlist), and resident memory then. Writes the
# playlist and the pointer file beside the harness, runs it RUNS times (offscreen, silent audio
# driver), restores whatever pointer file was there.
# Prints: "rows=... launch_to_shown_ms median=... main_to_shown_ms median=... rss_kb max=...".
# Usage: bench/startup/run.sh BUILD_DIR [RUNS] [ENTRIES]
set -euo pipefail
build=$(realpath "${1:?build folder}")
runs=${2:-11}
entries=${3:-10000}
exe=$build/bench/startup/bench_startup_list
fixtures=$build/fixtures
[ -x "$exe" ] || { echo "missing $exe (build target bench_startup_list)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

work=$(mktemp -d)
conf_dir=$(dirname "$exe")/Configure
pointer=$conf_dir/defaultplaylist.con
had_dir=0; [ -d "$conf_dir" ] && had_dir=1
[ -e "$pointer" ] && cp -p "$pointer" "$work/pointer.saved"
restore() {
  if [ -e "$work/pointer.saved" ]; then cp -p "$work/pointer.saved" "$pointer"
  else rm -f "$pointer"; [ "$had_dir" = 1 ] || rmdir "$conf_dir" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap restore EXIT

# Real fixture songs, cycled, each row with its measured length as the program writes it.
mapfile -t songs < <(find "$fixtures" -maxdepth 1 -name 'short*.mp3' -o -maxdepth 1 -name 'cbr44s.mp3' | sort)
((${#songs[@]})) || { echo "no fixtures in $fixtures" >&2; exit 1; }
playlist=$work/big.m3u
awk -v n="$entries" -v list="$(printf '%s\n' "${songs[@]}")" 'BEGIN {
  k = split(list, s, "\n"); printf "#EXTM3U\r\n";
  for (i = 0; i < n; i++) { p = s[i % k + 1]; t = p; sub(/.*\//, "", t);
    printf "#EXTINF:1,%05d %s\r\n%s\r\n", i, t, p } }' > "$playlist"
mkdir -p "$conf_dir"
if ((entries > 0)); then
  printf '%s\r\n' "$playlist" > "$pointer"
else
  printf '\r\n' > "$pointer" # without a pointer file every start shows "File not found."
fi

launch=() inside=() rss=()
for ((i = 0; i < runs; i++)); do
  t0=$(date +%s%N)
  line=$("$exe" 2>"$work/stderr")
  grep -q "rows=$entries boxes=0" <<<"$line" || {
    echo "default playlist not loaded: $line" >&2; cat "$work/stderr" >&2; exit 1; }
  inside+=("$(sed -n 's/.*startup_ms=\([0-9]*\).*/\1/p' <<<"$line")")
  shown=$(sed -n 's/.*exposed_epoch_ns=\([0-9]*\).*/\1/p' <<<"$line")
  launch+=("$(((shown - t0) / 1000000))")
  rss+=("$(sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' <<<"$line")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
max() { printf '%s\n' "$@" | sort -n | tail -1; }
echo "rows=$entries runs=$runs playlist_bytes=$(stat -c %s "$playlist")"
echo "launch_to_shown_ms median=$(median "${launch[@]}") all=${launch[*]}"
echo "main_to_shown_ms median=$(median "${inside[@]}")"
echo "rss_kb max=$(max "${rss[@]}")"
