#!/usr/bin/env bash
# Wake-ups per second of the real program under Xvfb with openbox: fresh from start with a
# playlist (idle), playing, then paused, each over SECONDS; and a bare Qt window's beside them.
# A wake-up is one context switch of a thread (voluntary + nonvoluntary, from
# /proc/PID/task/*/status). Each figure is the median of RUNS back-to-back windows; the
# window thread's own share follows the whole process's.
# Usage: bench/ui/wakeups.sh BUILD_DIR [DISPLAY_NUMBER=160] [SECONDS=10] [RUNS=3]
# The sound goes to SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
set -euo pipefail
build=$(realpath "${1:?build folder}")
display=:${2:-160}
seconds=${3:-10}
runs=${4:-3}
source "$(dirname "$0")/xsession.sh"

# snapshot PID: one line a thread, "TID NAME SWITCHES"
snapshot() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" -v name="$(tr ' ' _ < "$t/comm" 2>/dev/null)" \
      '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print tid, name, n + 0 }' "$t/status" 2>/dev/null || true
  done
}
# deltas BEFORE AFTER: "TID NAME SWITCHES" for each thread alive at the end (a thread born in
# between counts from 0; one that ended in between is lost, which undercounts a little)
deltas() { awk 'NR == FNR { was[$1] = $3; next } { print $1, $2, $3 - was[$1] }' "$1" "$2"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# measure LABEL PID: prints the process's and the window thread's wake-ups a second
measure() {
  local label=$1 pid=$2 all=() own=() i
  for i in $(seq "$runs"); do
    snapshot "$pid" > "$work/before"
    sleep "$seconds"
    snapshot "$pid" > "$work/after"
    deltas "$work/before" "$work/after" > "$work/run$i"
    all+=("$(awk -v s="$seconds" '{ n += $3 } END { print n / s }' "$work/run$i")")
    own+=("$(awk -v s="$seconds" -v tid="$pid" '$1 == tid { print $3 / s }' "$work/run$i")")
  done
  printf '%-9s %7.1f a second, window thread %6.1f (median of %d x %d s)\n' "$label" \
    "$(printf '%s\n' "${all[@]}" | median)" "$(printf '%s\n' "${own[@]}" | median)" "$runs" "$seconds"
  if [ -n "${THREADS:-}" ]; then # the last window's threads, by name
    awk -v s="$seconds" '{ n[$2] += $3 } END { for (k in n) if (n[k]) printf "    %-18s %6.1f\n", k, n[k] / s }' "$work/run$runs" | sort -k2 -nr
  fi
}

"$build/bench/startup/bench_bare_window" &
bare=$!
pids+=("$bare")
xdotool search --sync --onlyvisible --pid "$bare" >/dev/null
sleep 1
measure "bare Qt" "$bare"
kill "$bare"

cp "$build/fixtures/cbr44s.mp3" "$work/song.mp3"
awk -v song="$work/song.mp3" 'BEGIN { printf "#EXTM3U\r\n"; for (i = 0; i < 20; i++) printf "#EXTINF:3,Track %d\r\n%s\r\n", i, song }' > "$work/list.m3u"
start_player "$build/app/tumblewick" "$work/list.m3u"
button() { xdotool mousemove --window "$wid" "$1" $((menu + 45)) click 1; sleep 1; }
measure idle "$player"
xdotool mousemove --window "$wid" 100 $((menu + 127 + 5)) click 1 # the first row: Play plays it
sleep 1
button 14 # Play
measure playing "$player"
button 48 # Pause
measure paused "$player"
