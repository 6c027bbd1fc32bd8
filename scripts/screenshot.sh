#!/usr/bin/env bash
# Makes a screenshot of the window playing the demo song, under a private
# Xvfb server: scripts/screenshot.sh [OUTPUT.png] [BUILD_DIR]
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/fonivar-playing.png}
build=${2:-build}
mkdir -p "$(dirname "$out")"
display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
fonivar=""
cleanup() {
  [ -n "$fonivar" ] && kill "$fonivar" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
# SDL's dummy audio output unless one is named: on a machine without audio the
# box that says so would cover the window.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
"$build/fonivar" demo/demo.mid >/dev/null 2>&1 &
fonivar=$!
# The About box comes first: OK takes Enter.
xdotool search --sync --onlyvisible --name "Fonivar for Windows" >/dev/null
sleep 1
xdotool key Return
sleep 1.5
# Play sits at the same fraction of the dialog at any font: its template
# rectangle is 140, 238, 41, 16 of 323 x 260 dialog units.
win=$(xdotool search --onlyvisible --name "Fonivar for Windows" | tail -1)
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((WIDTH * 1605 / 3230)) $((HEIGHT * 246 / 260)) click 1
sleep 6
import -window "$win" "$out"
echo "$out"
