# Sourced by the window benchmarks, with $display set: a private Xvfb there with openbox, and
# a scratch folder in $work; everything started is stopped and the folder removed on exit.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
unset QT_QPA_PLATFORM
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
export DISPLAY=$display

rss() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# settle_ms PID [QUIET_MS=200]: milliseconds from now until the CPU time of PID has not grown
# for QUIET_MS.
settle_ms() {
  local pid=$1 quiet=${2:-200} start last now c prev
  start=$(date +%s%N); last=$start; prev=$(cpu "$pid")
  while :; do
    sleep 0.01
    now=$(date +%s%N); c=$(cpu "$pid")
    if [ "$c" != "$prev" ]; then prev=$c; last=$now; fi
    [ $(( (now - last) / 1000000 )) -ge "$quiet" ] && break
  done
  echo $(( (last - start) / 1000000 ))
}
# start_player PROGRAM PLAYLIST: a copy of the player in $work/app whose default playlist is
# PLAYLIST, started; sets player (its pid), wid (its window) and menu (the top of the client
# area, under the menu bar, in the window's coordinates).
start_player() {
  mkdir -p "$work/app/Configure"
  cp "$1" "$work/app/tumblewick"
  printf '%s\r\n' "$2" > "$work/app/Configure/defaultplaylist.con"
  "$work/app/tumblewick" &
  player=$!
  pids+=("$player")
  wid=$(xdotool search --sync --onlyvisible --pid "$player" | head -1)
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  menu=$((HEIGHT - 471)) # the client area is 471 high, under the menu bar
}
