# Sourced by the window benchmarks here: a private X desktop (Xvfb + openbox) and a private sound
# server with a null sink "bench", all in a fresh $work that goes with them at exit.
# SERVER=pipewire runs PipeWire with WirePlumber and its PulseAudio server instead of PulseAudio.
work=$(mktemp -d /tmp/twdesk.XXXXXX)
export HOME=$work XDG_RUNTIME_DIR=$work PULSE_RUNTIME_PATH=$work PULSE_SERVER=unix:$work/native
unset SDL_AUDIODRIVER # the player chooses, as on a desktop
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
if [ "${SERVER:-pulse}" = pipewire ]; then
  # WirePlumber wants a session bus of its own.
  pids+=($(dbus-daemon --session --fork --print-pid --address="unix:path=$work/bus"))
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
  pipewire >"$work/pipewire.log" 2>&1 &
  pids+=($!)
  sleep 0.5
  wireplumber >"$work/wireplumber.log" 2>&1 &
  pids+=($!)
  pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl load-module module-null-sink sink_name=bench rate=44100 >/dev/null
  pactl set-default-sink bench
else
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=bench rate=44100" \
    -L "module-native-protocol-unix socket=$work/native auth-anonymous=1" 2>"$work/server.log" &
  pids+=($!)
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
fi
pactl info | grep -E '^Server Name'
