#!/usr/bin/env bash
# The audio layer against a private PulseAudio server with a null sink, recorded at the sink's
# monitor: exactness, dropouts per minute (quiet and with two CPU hogs, beside pacat with a
# 100 ms buffer), CPU while idle, whether the idle sink suspends, a server killed and started
# again, releasing the output while the server is answering and while it is frozen, and, as ratios
# against mpg123 on the same server: seek-to-sound (its remote control's JUMP), the server's CPU
# and the player's own CPU while playing; wake-ups of the whole process idle, paused and playing.
# Needs: pulseaudio, pulseaudio-utils (pactl, parec, pacat), mpg123 (the reference decode,
# --gapless), sox and lame (the test song), python3. Usage: bench/pulse/run.sh [BUILD=build] [SECONDS=60]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
secs=${2:-60}
cmake --build "$build" --target pulse_player >/dev/null
player=$PWD/$build/bench/pulse/pulse_player
here=$PWD/bench/pulse
work=$(mktemp -d /tmp/twpulse.XXXXXX)
srv= hogs=
cleanup() {
  [ -n "$hogs" ] && kill $hogs 2>/dev/null || true
  [ -n "$srv" ] && { kill -CONT "$srv" 2>/dev/null; kill "$srv" 2>/dev/null; wait "$srv" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_RUNTIME_DIR=$work PULSE_RUNTIME_PATH=$work PULSE_SERVER=unix:$work/native
unset SDL_AUDIODRIVER # SDL chooses, as on a desktop

start_server() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=bench rate=44100" \
    -L "module-native-protocol-unix socket=$work/native auth-anonymous=1" \
    -L "module-suspend-on-idle timeout=1" 2>>"$work/server.log" &
  srv=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "the server did not start" >&2; return 1
}
stop_server() { kill "$srv"; wait "$srv" 2>/dev/null || true; srv=; }
sink_state() { pactl list short sinks | awk '$2 == "bench" { print $NF }'; }
record() { parec -d bench.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$1" & rec=$!; sleep 0.3; }
stop_record() { sleep 0.3; kill "$rec"; wait "$rec" 2>/dev/null || true; }
hogs_on() { hogs=; for _ in 1 2; do (while :; do :; done) & hogs="$hogs $!"; done; }
hogs_off() { kill $hogs; wait $hogs 2>/dev/null || true; hogs=; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth "$secs" sine 300-900 vol 0.5
lame --quiet -b 192 "$work/song.wav" "$work/song.mp3"
sox -n -r 44100 -c 2 -b 16 "$work/s20.wav" synth 20 sine 440 vol 0.5
lame --quiet -b 192 "$work/s20.wav" "$work/s20.mp3"
sox -n -r 44100 -c 2 -b 16 "$work/s3.wav" synth 3 sine 440 vol 0.5
lame --quiet -b 192 "$work/s3.wav" "$work/s3.mp3"
mpg123 -q --gapless -s "$work/song.mp3" >"$work/ref.raw"
sox -n -r 44100 -c 2 -b 16 "$work/seek.wav" synth 20 sine 440 vol 0.5 pad 20 0
lame --quiet -b 192 "$work/seek.wav" "$work/seek.mp3"
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 30 sine 300-900 vol 0.5
lame --quiet -b 192 "$work/long.wav" "$work/long.mp3"
# CPU time in ns of every thread of a process, and its context switches (each a wake-up or a
# preemption), from /proc: threads that ended are not counted, so steady states only.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; song ${secs} s"
start_server

# ---- Exactness and dropouts
for load in quiet hogs; do
  [ "$load" = hogs ] && hogs_on
  for who in player pacat; do
    record "$work/$who-$load.raw"
    if [ "$who" = player ]; then "$player" play "$work/song.mp3" >/dev/null
    else pacat --latency-msec=100 --raw --format=s16le --rate=44100 --channels=2 -d bench <"$work/ref.raw"; fi
    stop_record
    r=$(python3 "$here/analyse.py" "$work/ref.raw" "$work/$who-$load.raw")
    d=$(sed -n 's/.*dropouts=\([0-9]*\).*/\1/p' <<<"$r")
    printf '%-7s %-6s %s dropouts_per_min=%s\n' "$who" "$load" "$r" "$(awk -v d="$d" -v s="$secs" 'BEGIN { printf "%.1f", d * 60 / s }')"
  done
  [ "$load" = hogs ] && hogs_off
done

# ---- Idle: CPU of the player and the server, and when the sink suspends
# (counted from the player's launch, which follows the recordings above at once: the sink may
# still be running from them, so this is an upper bound)
"$player" idle 14 >/dev/null &
p=$!
t0=$(date +%s%N); suspended_ms=-1
while [ $(( ($(date +%s%N) - t0) / 1000000 )) -lt 4000 ]; do
  if [ "$(sink_state)" = SUSPENDED ] && [ $(( ($(date +%s%N) - t0) / 1000000 )) -gt 300 ]; then
    suspended_ms=$(( ($(date +%s%N) - t0) / 1000000 )); break; fi
  sleep 0.1
done
sleep $(( 4 - suspended_ms / 1000 > 0 ? 4 - suspended_ms / 1000 : 0 ))
a=$(cpu_ticks $p); b=$(cpu_ticks "$srv"); sleep 8; a2=$(cpu_ticks $p); b2=$(cpu_ticks "$srv")
hz=$(getconf CLK_TCK)
echo "idle player_cpu_pct=$(awk -v t=$((a2 - a)) -v hz=$hz 'BEGIN { printf "%.2f", t * 100 / (8 * hz) }')" \
  "server_cpu_pct=$(awk -v t=$((b2 - b)) -v hz=$hz 'BEGIN { printf "%.2f", t * 100 / (8 * hz) }')" \
  "sink=$(sink_state) suspended_after_start_ms=$suspended_ms"
wait $p

# After a song: from its end to the suspended sink.
"$player" play "$work/s3.mp3" 5 >"$work/ended.txt" &
p=$!
until grep -q ended "$work/ended.txt"; do sleep 0.01; done
t0=$(date +%s%N); suspended_ms=-1
while kill -0 $p 2>/dev/null; do
  if [ "$(sink_state)" = SUSPENDED ]; then suspended_ms=$(( ($(date +%s%N) - t0) / 1000000 )); break; fi
  sleep 0.1
done
echo "after_song suspended_after_end_ms=$suspended_ms"
wait $p

# ---- What the server shows for the player's stream
"$player" play "$work/s3.mp3" >/dev/null &
p=$!
sleep 1
echo "naming $(pactl list sink-inputs | grep -E 'media.name|media.role|application.name|application.icon_name' | tr -s ' \t' ' ' | tr '\n' ';')"
wait $p

# ---- The server killed during a 20 s song, started again 3 s later
"$player" trace "$work/s20.mp3" >"$work/trace.txt" &
p=$!
sleep 5
kill -9 "$srv"; wait "$srv" 2>/dev/null || true; srv=
killed=$(date +%s%N)
sleep 3
start_server
back=$(date +%s%N)
record "$work/after.raw"
wait $p
stop_record
# From the trace: did the position hold while the server was away, and when did it move again?
awk -v down="$(( (back - killed) / 1000000 ))" '
  NR == 1 { next }
  { t[NR] = $1; p[NR] = $2; o[NR] = $3 }
  END {
    for (i = 2; i <= NR; i++) { if (o[i] == 1 && p[i] > 0) playing = 1; if (playing && !gone && o[i] == 0) gone = i }
    for (i = gone; i <= NR; i++) if (o[i] == 1 && p[i] > p[gone]) { moved = i; break }
    held = 1
    for (i = gone; i < moved; i++) if (p[i] != p[gone]) held = 0
    printf "server_killed position_held=%s device_gone_at_ms=%d moving_again_after_gone_ms=%d server_away_ms=%d\n",
      held ? "yes" : "no", t[gone], t[moved] - t[gone], down
    printf "sound_back_after_server_return_ms=%d\n", t[moved] - t[gone] - down
  }' "$work/trace.txt"
echo "after_restart $(python3 "$here/analyse.py" "$work/ref.raw" "$work/after.raw" | sed 's/exact=[a-z]* //')"

# ---- Releasing the output while the server is frozen
mkfifo "$work/cmd"
"$player" hold "$work/s20.mp3" <"$work/cmd" >"$work/hold.txt" &
p=$!
exec 7>"$work/cmd"
sleep 2
kill -STOP "$srv"
sleep 0.5
t1=$(date +%s%N)
echo >&7
for _ in $(seq 100); do kill -0 $p 2>/dev/null || break; sleep 0.05; done
if kill -0 $p 2>/dev/null; then echo "frozen_server exit: still running after 5 s"; kill -9 $p
else echo "frozen_server exit_ms=$(( ($(date +%s%N) - t1) / 1000000 )) $(cat "$work/hold.txt" | tr '\n' ' ')"; fi
exec 7>&-
kill -CONT "$srv"

# ---- Releasing the output while the server answers
"$player" hold "$work/s20.mp3" <"$work/cmd" >"$work/hold.txt" &
p=$!
exec 7>"$work/cmd"
sleep 2
t1=$(date +%s%N)
echo >&7
wait $p
echo "answering_server exit_ms=$(( ($(date +%s%N) - t1) / 1000000 )) $(cat "$work/hold.txt" | tr '\n' ' ')"
exec 7>&-

# ---- Seek-to-sound and pause-to-silence against mpg123 -R (JUMP, PAUSE): 2 alternating rounds
python3 "$here/seek.py" "$player" "$work/seek.mp3" 2 4

# ---- While playing, against mpg123 -o pulse on the same file: 3 alternating pairs of 8 s
# (after 2 s to settle): the server's CPU, the player's own CPU, the player's wake-ups
for _ in 1 2 3; do
  for who in player mpg123; do
    if [ "$who" = player ]; then "$player" control "$work/long.mp3" <"$work/cmd" >/dev/null &
    else mpg123 -q -o pulse "$work/long.mp3" <"$work/cmd" >/dev/null 2>&1 & fi
    p=$!
    exec 7>"$work/cmd"
    sleep 2
    s0=$(cpu_ns "$srv"); c0=$(cpu_ns $p); w0=$(switches $p)
    sleep 8
    s1=$(cpu_ns "$srv"); c1=$(cpu_ns $p); w1=$(switches $p)
    echo quit >&7; exec 7>&-
    kill $p 2>/dev/null || true; wait $p 2>/dev/null || true
    echo "playing $who server_cpu_pct=$(awk -v d=$((s1 - s0)) 'BEGIN { printf "%.3f", d / 8e7 }')" \
      "own_cpu_pct=$(awk -v d=$((c1 - c0)) 'BEGIN { printf "%.3f", d / 8e7 }')" \
      "wakeups_per_s=$(awk -v d=$((w1 - w0)) 'BEGIN { printf "%.1f", d / 8 }')"
  done
done | tee "$work/playing.txt"
awk '
  { for (i = 3; i <= NF; i++) { split($i, kv, "="); v[$2, kv[1], ++n[$2, kv[1]]] = kv[2] } }
  function med(who, k,   m, a, i, j, t) { m = n[who, k]; for (i = 1; i <= m; i++) a[i] = v[who, k, i]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
  END {
    printf "server_cpu ratio %.2f (player %.3f %%, mpg123 %.3f %%, medians)\n", med("player", "server_cpu_pct") / med("mpg123", "server_cpu_pct"), med("player", "server_cpu_pct"), med("mpg123", "server_cpu_pct")
    printf "own_cpu ratio %.2f (player %.3f %%, mpg123 %.3f %%, medians)\n", med("player", "own_cpu_pct") / med("mpg123", "own_cpu_pct"), med("player", "own_cpu_pct"), med("mpg123", "own_cpu_pct")
    printf "wakeups playing player %.1f mpg123 %.1f per s (medians)\n", med("player", "wakeups_per_s"), med("mpg123", "wakeups_per_s")
  }' "$work/playing.txt"

# ---- Wake-ups of the whole player process, idle (output started, nothing played) and paused
"$player" idle 14 >/dev/null &
p=$!
sleep 3
w0=$(switches $p); sleep 10; w1=$(switches $p)
wait $p
echo "wakeups idle per_s=$(awk -v d=$((w1 - w0)) 'BEGIN { printf "%.1f", d / 10 }')"
"$player" control "$work/long.mp3" <"$work/cmd" >/dev/null &
p=$!
exec 7>"$work/cmd"
sleep 2
echo pause >&7
sleep 3
w0=$(switches $p); sleep 10; w1=$(switches $p)
echo quit >&7; exec 7>&-
wait $p
echo "wakeups paused per_s=$(awk -v d=$((w1 - w0)) 'BEGIN { printf "%.1f", d / 10 }')"
