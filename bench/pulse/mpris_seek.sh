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
. bench/pulse/private_desktop.sh

sox -D -n -r 44100 -c 2 -b 16 "$work/quiet.wav" synth 20 sine 440 vol 0
sox -D -n -r 44100 -c 2 -b 16 "$work/loud.wav" synth 20 sine 440 vol 0.5
sox "$work/quiet.wav" "$work/loud.wav" "$work/seek.wav"
lame --quiet -b 192 "$work/seek.wav" "$work/seek.mp3"
mkdir -p "$work/app/Configure"
cp "$build/app/tumblewick" "$work/app/"
printf '#EXTM3U\r\n#EXTINF:40,seek\r\n%s\r\n' "$work/seek.mp3" >"$work/seek.m3u"
printf '%s\r\n' "$work/seek.m3u" >"$work/app/Configure/defaultplaylist.con"
dbus-run-session -- bash -c "'$work/app/tumblewick' & app=\$!; /usr/bin/python3 '$here/mpris_seek.py' $trials; kill \$app; wait \$app" 2>/dev/null
