#!/usr/bin/env bash
# Screenshots of the lyrics window singing demo/karaoke.kar, under a private
# Xvfb server, at the window's text size and three steps larger (Ctrl++):
# scripts/screenshot-lyrics.sh [OUTPUT_DIR] [BUILD_DIR]
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
build=${2:-build}
mkdir -p "$out"
display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
fonivar=""
cleanup() {
  [ -n "$fonivar" ] && kill "$fonivar" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
"$build/fonivar" demo/karaoke.kar >/dev/null 2>&1 &
fonivar=$!
# The About box comes first: OK takes Enter.
xdotool search --sync --onlyvisible --name "Fonivar for Windows" >/dev/null
sleep 1
xdotool key Return
sleep 1.5
win=$(xdotool search --onlyvisible --name "Fonivar for Windows" | tail -1)
eval "$(xdotool getwindowgeometry --shell "$win")"
dialogo_x=$X dialogo_y=$Y dialogo_w=$WIDTH dialogo_h=$HEIGHT
# Ctrl+L on the dialog opens the lyrics window; it goes to the dialog's right.
xdotool mousemove --window "$win" 10 10 click 1
xdotool key ctrl+l
parole=$(xdotool search --sync --onlyvisible --name "^Parole$" | tail -1)
xdotool windowmove "$parole" $((dialogo_x + dialogo_w + 8)) "$dialogo_y"
sleep 0.5
# Play: its template rectangle is 140, 238, 41, 16 of 323 x 260 dialog units.
xdotool mousemove --window "$win" $((dialogo_w * 1605 / 3230)) $((dialogo_h * 246 / 260)) click 1
sleep 7.2
import -window "$parole" "$out/fonivar-lyrics.png"
echo "$out/fonivar-lyrics.png"
xdotool mousemove --window "$parole" 20 20 click 1
xdotool key ctrl+plus ctrl+plus ctrl+plus
sleep 9.5
import -window "$parole" "$out/fonivar-lyrics-large.png"
echo "$out/fonivar-lyrics-large.png"
