#!/usr/bin/env bash
# MPRIS SetPosition heard at a private sound server's null-sink monitor, through the real window
# under Xvfb + openbox, with a 40 s song silent for 20 s. SERVER=pulse (PulseAudio, the default)
# or SERVER=pipewire (PipeWire with WirePlumber and its PulseAudio server).
# Needs: xvfb, openbox, pulseaudio or pipewire + wireplumber + pipewire-pulse, pulseaudio-utils,
# sox, lame, dbus, python3-gi. Usage: bench/pulse/mpris_seek.sh [BUILD=build] [TRIALS=4]
set -u
cd "$(dirname "$0")/../.."
here=$PWD/bench/pulse
build=$(realpath "${1:-build}")
trials=${2:-4}
work=$(mktemp -d /tmp/twmpris.XXXXXX)
export HOME=$work XDG_RUNTIME_DIR=$work PULSE_RUNTIME_PATH=$work PULSE_SERVER=unix:$work/native
unset SDL_AUDIODRIVER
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
  dbus-daemon --session --fork --address="unix:path=$work/bus"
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

sox -D -n -r 44100 -c 2 -b 16 "$work/quiet.wav" synth 20 sine 440 vol 0
sox -D -n -r 44100 -c 2 -b 16 "$work/loud.wav" synth 20 sine 440 vol 0.5
sox "$work/quiet.wav" "$work/loud.wav" "$work/seek.wav"
lame --quiet -b 192 "$work/seek.wav" "$work/seek.mp3"
mkdir -p "$work/app/Configure"
cp "$build/app/tumblewick" "$work/app/"
printf '#EXTM3U\r\n#EXTINF:40,seek\r\n%s\r\n' "$work/seek.mp3" >"$work/seek.m3u"
printf '%s\r\n' "$work/seek.m3u" >"$work/app/Configure/defaultplaylist.con"
dbus-run-session -- bash -c "'$work/app/tumblewick' & app=\$!; /usr/bin/python3 '$here/mpris_seek.py' $trials; kill \$app; wait \$app" 2>/dev/null
