#!/usr/bin/env bash
# The window driven by playerctl over the media-player protocol, on a private
# Xvfb server and a private session bus: list, status, metadata, play,
# position, seek, stop, open, and Quit.
#   tests/mpris_playerctl.sh BUILD_DIR/fonivar
# Needs playerctl, xvfb, xdotool, dbus-daemon and python3 (install-deps.sh);
# exits 77 (skipped) when one is missing.
set -euo pipefail
fonivar=$(realpath "$1")
for tool in playerctl Xvfb xdotool dbus-run-session python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# A bus of our own, which ends with this script.
if [ -z "${FONIVAR_BUS_PRIVATO:-}" ]; then
  FONIVAR_BUS_PRIVATO=1 exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
xvfb="" pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Runs playerctl on our player; no call may take long.
pc() { timeout 10 playerctl --player=fonivar "$@"; }
# Waits up to 10 s for command's output to be expected.
expect_output() {
  local expected=$1 got=""
  shift
  for _ in $(seq 100); do
    got=$("$@" 2>/dev/null || true)
    [ "$got" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "$* gave '$got', expected '$expected'"
}
# Floating-point comparison of a and b with awk: at_least A B.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }

# Two songs of notes every half second: 180 s and 20 s.
python3 - "$work" <<'EOF'
import struct, sys
def song(path, seconds):
    ev = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20")  # 120 beats a minute
    for i in range(seconds * 2):
        ev += bytes([0 if i == 0 else 48, 0x90, 60 + i % 12, 90, 48, 0x80, 60 + i % 12, 0])
    ev += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(ev)) + ev)
song(sys.argv[1] + "/lungo.mid", 180)
song(sys.argv[1] + "/corto.mid", 20)
EOF

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb
# An audio output (SDL's dummy one): without any, the first Play would wait
# for the OK of the box that says so.
export SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY

"$fonivar" "$work/lungo.mid" >"$work/fonivar.log" 2>&1 &
pid=$!
# The About box comes first; the player is on the bus once it is closed.
for _ in $(seq 150); do
  playerctl --list-all 2>/dev/null | grep -qx fonivar && break
  kill -0 "$pid" 2>/dev/null || fail "fonivar ended: $(cat "$work/fonivar.log")"
  xdotool search --onlyvisible --name "Fonivar for Windows" >/dev/null 2>&1 && xdotool key Return 2>/dev/null || true
  sleep 0.2
done
playerctl --list-all | grep -qx fonivar || fail "fonivar is not listed: $(playerctl --list-all 2>&1)"

echo "list: ok"
expect_output "lungo.mid" pc metadata xesam:title
[ "$(pc metadata mpris:length)" -ge 179000000 ] || fail "length $(pc metadata mpris:length)"
[ "$(pc status)" = "Stopped" ] || fail "status before play: $(pc status)"
echo "status, metadata: ok"

# Play returns at once, with the song still playing.
pc play || fail "play did not answer"
expect_output "Playing" pc status
sleep 1.5
p=$(pc position)
at_least "$p" 1 || fail "position $p after 1.5 s"
echo "play, position: ok ($p s)"

# 25 s forward: the nearest seek button is 30 s.
pc position 25+
p2=$(pc position)
at_least "$p2" "$(awk -v p="$p" 'BEGIN { print p + 29 }')" || fail "position $p2 after seeking from $p"
echo "seek: ok ($p2 s)"

pc stop
expect_output "Stopped" pc status
expect_output "0.000000" pc position
echo "stop: ok"

pc open "file://$work/corto.mid"
expect_output "corto.mid" pc metadata xesam:title
expect_output "Stopped" pc status
echo "open: ok"

# PlayPause starts it again; Quit stops it and closes the window.
pc play-pause
expect_output "Playing" pc status
quit() {
  timeout 10 dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.fonivar /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit >/dev/null
}
quit || fail "Quit did not answer"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Quit did not close the window"
wait "$pid" || fail "fonivar exited with $?"
pid=""
echo "quit: ok"
