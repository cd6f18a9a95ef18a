#!/usr/bin/env bash
# Start-up as a user sees it: the player (empty default playlist) against a bare Qt window
# (QMainWindow + QListWidget, 387 x 487), started alternately under Xvfb with openbox. Each
# start is timed from outside the process, from the launch to the first map of its window,
# and its resident memory is read 0.5 s later. Runs PAIRS pairs on the machine as it is
# ("quiet"), then PAIRS more with two CPU hogs running ("load").
# Prints per mode: "MODE bare_map_ms median=...", "MODE player_map_ms median=...",
# "MODE ratio median=..." (median of the pairs' player/bare ratios), "MODE bare_rss_kb
# median=...", "MODE player_rss_kb median=... max=...".
# Usage: bench/startup/xstart.sh BUILD_DIR [PAIRS=15] [DISPLAY_NUMBER=99] [MODES="quiet load"]
# The sound driver is SDL's dummy unless SDL_AUDIODRIVER says otherwise (see below). Without a session bus
# (DBUS_SESSION_BUS_ADDRESS) one is started for the run, as every desktop has one: else each
# start would launch its own, which no user sees. PLAYER and BARE override the two programs
# (BARE=an older player build compares two builds).
set -euo pipefail
build=$(realpath "${1:?build folder}")
pairs=${2:-15}
display=:${3:-99}
modes=${4:-quiet load}
mapwait=$build/bench/startup/bench_mapwait
bare=${BARE:-$build/bench/startup/bench_bare_window}
player=${PLAYER:-$build/app/tumblewick}
for f in "$mapwait" "$bare" "$player"; do
  [ -x "$f" ] || { echo "missing $f (build targets bench_mapwait bench_bare_window tumblewick)" >&2; exit 1; }
done
# SDL_AUDIODRIVER set but empty: the player's own choice (the sound server's library where one
# answers, e.g. a private one named by PULSE_SERVER).
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER-dummy}
[ -n "$SDL_AUDIODRIVER" ] || unset SDL_AUDIODRIVER
unset QT_QPA_PLATFORM

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=$display openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi
export DISPLAY=$display
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null; then
  read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d' ')
  export DBUS_SESSION_BUS_ADDRESS
  pids+=("$bus_pid")
fi

# The player beside a pointer file naming an empty playlist: no box before its window.
mkdir -p "$work/app/Configure"
cp "$player" "$work/app/"
printf '#EXTM3U\r\n' > "$work/empty.m3u"
printf '%s\r\n' "$work/empty.m3u" > "$work/app/Configure/defaultplaylist.con"
player=$work/app/tumblewick

start() { # PROGRAM -> "MS KB"
  local line
  line=$("$mapwait" 500 20000 "$1" 2>/dev/null)
  [[ $line == map_ms=*' rss_kb='* ]] || { echo "no window from $1: $line" >&2; exit 1; }
  sed 's/map_ms=\([0-9.]*\) rss_kb=\([0-9-]*\)/\1 \2/' <<<"$line"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

hogs=()
for mode in $modes; do
  if [ "$mode" = load ]; then
    for _ in 1 2; do sh -c 'while :; do :; done' & hogs+=($!); pids+=($!); done
    sleep 0.5
  fi
  echo "$mode load_average=$(cut -d' ' -f1-3 /proc/loadavg) cores=$(nproc)"
  start "$bare" >/dev/null; start "$player" >/dev/null # warm the page cache
  bm=() pm=() br=() pr=() ratio=()
  for ((i = 0; i < pairs; i++)); do
    # Alternating which goes first leaves neither the warmer caches.
    if ((i % 2)); then pr_=$(start "$player"); br_=$(start "$bare")
    else br_=$(start "$bare"); pr_=$(start "$player"); fi
    read -r b bk <<<"$br_"
    read -r p pk <<<"$pr_"
    bm+=("$b") pm+=("$p") br+=("$bk") pr+=("$pk")
    ratio+=("$(awk -v p="$p" -v b="$b" 'BEGIN { printf "%.3f", p / b }')")
  done
  echo "$mode bare_map_ms median=$(median "${bm[@]}") all=${bm[*]}"
  echo "$mode player_map_ms median=$(median "${pm[@]}") all=${pm[*]}"
  echo "$mode ratio median=$(median "${ratio[@]}") all=${ratio[*]}"
  echo "$mode bare_rss_kb median=$(median "${br[@]}")"
  echo "$mode player_rss_kb median=$(median "${pr[@]}") max=$(printf '%s\n' "${pr[@]}" | sort -n | tail -1)"
  for h in "${hogs[@]}"; do kill "$h" 2>/dev/null || true; wait "$h" 2>/dev/null || true; done
  hogs=()
done
