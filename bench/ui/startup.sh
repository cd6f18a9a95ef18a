#!/usr/bin/env bash
# Start-up bench: runs bench_startup N times (offscreen, silent audio driver, no default
# playlist) and prints the median launch-to-shown time (process launch included), the median
# time inside main, and the largest resident memory at that moment.
# Usage: bench/ui/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "${1:?build folder}")
runs=${2:-11}
exe=$build/bench/ui/bench_startup
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
launch=() inside=() rss=()
for ((i = 0; i < runs; i++)); do
  t0=$(date +%s%N)
  line=$("$exe")
  inside+=("$(sed -n 's/.*startup_ms=\([0-9]*\).*/\1/p' <<<"$line")")
  shown=$(sed -n 's/.*exposed_epoch_ns=\([0-9]*\).*/\1/p' <<<"$line")
  launch+=("$(((shown - t0) / 1000000))")
  rss+=("$(sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' <<<"$line")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
max() { printf '%s\n' "$@" | sort -n | tail -1; }
echo "runs=$runs"
echo "launch_to_shown_ms: median=$(median "${launch[@]}") all=${launch[*]}"
echo "main_to_shown_ms:   median=$(median "${inside[@]}")"
echo "rss_after_start_kb: max=$(max "${rss[@]}") ($(( $(max "${rss[@]}") / 1024 )) MB)"
