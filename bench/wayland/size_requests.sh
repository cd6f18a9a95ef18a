#!/usr/bin/env bash
# Size-limit requests the player sends the compositor while a song plays: the real window on a
# private Weston (tests/wayland/on_weston.sh), Qt's Wayland client log (WAYLAND_DEBUG) counted
# over 10 s of playing, after 3 s to settle. A fixed-size window has nothing to ask then.
#   bash bench/wayland/size_requests.sh [build]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
song=$build/fixtures/vbr_notag_3min.mp3
[ -f "$song" ] || { echo "no $song: build the fixtures first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/inside.sh" <<INSIDE
#!/usr/bin/env bash
SDL_AUDIODRIVER=dummy WAYLAND_DEBUG=1 "$build/app/tumblewick" "$song" 2>"$work/wayland.log" &
pid=\$!
sleep 3
from=\$(wc -l <"$work/wayland.log")
sleep 10
to=\$(wc -l <"$work/wayland.log")
kill \$pid; wait \$pid 2>/dev/null || true
sed -n "\$((from + 1)),\${to}p" "$work/wayland.log" >"$work/playing.log"
INSIDE
chmod +x "$work/inside.sh"
dbus-run-session -- bash tests/wayland/on_weston.sh "$work/inside.sh" >/dev/null 2>&1
grep -q 'set_title("Tumblewick~' "$work/wayland.log" || { echo "the song did not start" >&2; exit 1; }
count() { grep -c "$1" "$work/playing.log" || true; }
printf '10 s of playing: set_min_size %s, set_max_size %s, surface commits %s\n' \
  "$(count 'xdg_toplevel@[0-9]*\.set_min_size')" "$(count 'xdg_toplevel@[0-9]*\.set_max_size')" \
  "$(count 'wl_surface@[0-9]*\.commit')"
