#!/usr/bin/env bash
# The window driven by playerctl over the media-player protocol, on a private
# Xvfb server and a private session bus: list, status, metadata, play,
# position, seek, pause, play-pause, stop, open (with OpenUri's paths), and Quit; then a window
# under a message box, which refuses every command and says so beforehand;
# then later starts, which hand their files to the one window.
#   tests/mpris_playerctl.sh BUILD_DIR/fonivar
# Needs playerctl, xvfb, xdotool, dbus-daemon and python3 (install-deps.sh);
# exits 77 (skipped) when one is missing.
set -euo pipefail
fonivar=$(realpath "$1")
for tool in playerctl Xvfb xdotool dbus-run-session dbus-send dbus-monitor python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# A bus of our own, which ends with this script.
if [ -z "${FONIVAR_BUS_PRIVATO:-}" ]; then
  FONIVAR_BUS_PRIVATO=1 exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
xvfb="" pid="" monitor=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$monitor" ] && kill "$monitor" 2>/dev/null || true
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
# A method call on our player with dbus-send: member, then its arguments.
call() {
  local member=$1
  shift
  timeout 10 dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.fonivar /org/mpris/MediaPlayer2 \
    "$member" "$@"
}
# What the call is answered with: "reply", or the error as "NAME: TEXT".
answer() {
  local out
  if out=$(call "$@" 2>&1 >/dev/null); then echo reply; else echo "${out#Error }"; fi
}
expect_answer() {
  local expected=$1 got
  shift
  got=$(answer "$@")
  [ "$got" = "$expected" ] || fail "$* was answered '$got', expected '$expected'"
}
# A property's value: interface (after org.mpris.MediaPlayer2), name.
prop() {
  call org.freedesktop.DBus.Properties.Get "string:org.mpris.MediaPlayer2$1" "string:$2" | tail -1 | awk '{ print $NF }'
}
# Starts the window on a song, in the work folder, and closes the About box;
# the environment given before it applies.
start() {
  (cd "$work" && exec "$fonivar" "$1") >"$work/fonivar.log" 2>&1 &
  pid=$!
  # The About box comes first; the player is on the bus once it is closed.
  for _ in $(seq 150); do
    playerctl --list-all 2>/dev/null | grep -qx fonivar && break
    kill -0 "$pid" 2>/dev/null || fail "fonivar ended: $(cat "$work/fonivar.log")"
    xdotool search --onlyvisible --name "Fonivar for Windows" >/dev/null 2>&1 && xdotool key Return 2>/dev/null || true
    sleep 0.2
  done
  playerctl --list-all | grep -qx fonivar || fail "fonivar is not listed: $(playerctl --list-all 2>&1)"
}
# True while a message box ("Errore") is shown.
box_shown() { xdotool search --onlyvisible --name '^Errore$' >/dev/null 2>&1; }
quit() {
  timeout 10 dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.fonivar /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit >/dev/null
}
# Waits for the window to close after Quit, with exit status 0.
expect_closed() {
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "Quit did not close the window"
  wait "$pid" || fail "fonivar exited with $?"
  pid=""
}
# Floating-point comparison of a and b with awk: at_least A B.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }

# Songs of notes every half second: 180 s, 20 s, and 7 s under a name that
# is not UTF-8 (the bytes FF FE, then .mid).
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
song(sys.argv[1].encode() + b"/\xff\xfe.mid", 7)
EOF
cp "$work/corto.mid" "$work/demo.mid"
cp "$work/corto.mid" "$work/other.mid"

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

start "$work/lungo.mid"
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

# 25 s forward: to the time asked, not to a seek button's 30 s. The song
# plays on meanwhile: the bound allows for the time the calls took.
t0=$(date +%s.%N)
pc position 25+
p2=$(pc position)
t1=$(date +%s.%N)
at_least "$p2" "$(awk -v p="$p" 'BEGIN { print p + 25 }')" || fail "position $p2 after seeking from $p"
at_least "$(awk -v p="$p" -v a="$t0" -v b="$t1" 'BEGIN { print p + 25 + (b - a) + 0.5 }')" "$p2" ||
  fail "position $p2 past 25 s from $p"
echo "seek: ok ($p2 s)"

# Pause holds the position, position N moves it, play-pause resumes there.
pc pause
expect_output "Paused" pc status
q=$(pc position)
sleep 1
[ "$(pc position)" = "$q" ] || fail "position moved while paused: $q, then $(pc position)"
pc position 75
expect_output "75.000000" pc position
expect_output "Paused" pc status
t0=$(date +%s.%N)
pc play-pause
expect_output "Playing" pc status
sleep 1
p3=$(pc position)
t1=$(date +%s.%N)
at_least "$p3" 75.5 && at_least "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print 75 + (b - a) + 0.5 }')" "$p3" ||
  fail "position $p3 a second after resuming at 75 s"
echo "pause, position N, play-pause: ok ($q s, then $p3 s)"

pc stop
expect_output "Stopped" pc status
expect_output "0.000000" pc position
echo "stop: ok"

pc open "file://$work/corto.mid"
expect_output "corto.mid" pc metadata xesam:title
expect_output "Stopped" pc status
echo "open: ok"

# OpenUri's paths: a NUL, a relative path and another host are refused;
# the percent-encoding names bytes, used as they are.
bad="org.freedesktop.DBus.Error.InvalidArgs"
expect_answer "$bad: The path holds a NUL byte" org.mpris.MediaPlayer2.Player.OpenUri "string:file://$work/demo.mid%00.txt"
expect_answer "$bad: Not an absolute path" org.mpris.MediaPlayer2.Player.OpenUri "string:file:other.mid"
expect_answer "org.freedesktop.DBus.Error.NotSupported: Only file:// URIs of this host can be opened" \
  org.mpris.MediaPlayer2.Player.OpenUri "string:file://otherhost$work/demo.mid"
sleep 0.5
box_shown && fail "a refused OpenUri showed a box"
[ "$(pc metadata xesam:title)" = "corto.mid" ] || fail "a refused OpenUri loaded $(pc metadata xesam:title)"
expect_answer reply org.mpris.MediaPlayer2.Player.OpenUri "string:file://$work/%FF%FE.mid"
for _ in $(seq 100); do [ "$(pc metadata mpris:length)" -lt 10000000 ] && break; sleep 0.1; done
len=$(pc metadata mpris:length)
[ "$len" -ge 6000000 ] && [ "$len" -lt 7000000 ] || fail "%FF%FE.mid gave a song of $len us: $(pc metadata)"
expect_answer reply org.mpris.MediaPlayer2.Player.OpenUri "string:file://localhost$work/demo.mid"
expect_output "demo.mid" pc metadata xesam:title
box_shown && fail "OpenUri showed a box"
echo "open paths: ok"

# PlayPause starts it again; Quit stops it and closes the window.
pc play-pause
expect_output "Playing" pc status
quit || fail "Quit did not answer"
expect_closed
echo "quit: ok"

# Without an audio output the first Play shows the notice in a message box
# and waits for its OK; meanwhile every command is refused, and the Can*
# properties said so first.
dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'" \
  >"$work/signals" 2>/dev/null &
monitor=$!
SDL_AUDIODRIVER=fonivar-test-none start "$work/corto.mid"
expect_output "true" prop "" CanQuit
expect_output "true" prop .Player CanPlay
pc play || fail "play did not answer"
for _ in $(seq 100); do box_shown && break; sleep 0.1; done
box_shown || fail "no notice box: $(cat "$work/fonivar.log")"
expect_output "false" prop .Player CanPlay
expect_output "false" prop "" CanQuit
[ "$(prop .Player CanSeek)" = "false" ] || fail "CanSeek under the box"
held="org.freedesktop.DBus.Error.Failed: A message box is open"
for m in Play PlayPause Stop Pause; do expect_answer "$held" "org.mpris.MediaPlayer2.Player.$m"; done
expect_answer "$held" org.mpris.MediaPlayer2.Player.Seek int64:10000000
expect_answer "$held" org.mpris.MediaPlayer2.Player.OpenUri "string:file://$work/lungo.mid"
expect_answer "$held" org.mpris.MediaPlayer2.Quit
expect_answer reply org.mpris.MediaPlayer2.Raise
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "Quit under the box closed the window"
call org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:Metadata | grep -q "corto.mid" ||
  fail "OpenUri under the box loaded another song"
[ "$(prop .Player PlaybackStatus)" = "\"Stopped\"" ] || fail "status under the box: $(prop .Player PlaybackStatus)"
# OK: the performance that Play asked for starts.
for _ in $(seq 50); do box_shown || break; xdotool key Return 2>/dev/null || true; sleep 0.2; done
box_shown && fail "the notice box did not close"
expect_output "Playing" pc status
expect_output "true" prop "" CanQuit
expect_output "true" prop .Player CanSeek
changes=$(tr -s ' \n' ' ' <"$work/signals")
for change in '"CanQuit" variant boolean false' '"CanQuit" variant boolean true' '"CanPlay" variant boolean false'; do
  grep -qF "$change" <<<"$changes" || fail "no PropertiesChanged with $change"
done
echo "message box: ok"
quit || fail "Quit did not answer"
expect_closed
echo "quit while playing: ok"

# One window: a later start hands its files to the running one and ends, with
# no About box and no window of its own. Those handed during the About box
# open once the dialog is up, after the song that the window was started on.
windows() { xdotool search --onlyvisible --name '^Fonivar for Windows$' 2>/dev/null | wc -l; }
again() { (cd "$work" && exec timeout 20 "$fonivar" "$@") >>"$work/again.log" 2>&1 || fail "fonivar $* exited with $?"; }
(cd "$work" && exec "$fonivar" lungo.mid) >"$work/fonivar.log" 2>&1 &
pid=$!
for _ in $(seq 100); do [ "$(windows)" = 1 ] && break; sleep 0.1; done
[ "$(windows)" = 1 ] || fail "no About box"
again corto.mid demo.mid
[ "$(windows)" = 1 ] || fail "a second start during the About box showed a window"
for _ in $(seq 150); do
  playerctl --list-all 2>/dev/null | grep -qx fonivar && break
  xdotool key Return 2>/dev/null || true
  sleep 0.2
done
expect_output "corto.mid" pc metadata xesam:title
echo "one window, during the About box: ok"
again other.mid lungo.mid
expect_output "other.mid" pc metadata xesam:title
[ "$(windows)" = 1 ] || fail "a second start showed a window"
box_shown && fail "a second start showed a box"
echo "one window: ok"
# During a performance the files are not taken, and nothing shows.
pc play
expect_output "Playing" pc status
again corto.mid
sleep 0.5
[ "$(pc status)" = "Playing" ] || fail "a second start during a performance: $(pc status)"
[ "$(pc metadata xesam:title)" = "other.mid" ] || fail "a second start during a performance loaded a song"
[ "$(windows)" = 1 ] || fail "a second start during a performance showed a window"
box_shown && fail "a second start during a performance showed a box"
echo "one window, during a performance: ok"
quit || fail "Quit did not answer"
expect_closed
