# Sourced by the screenshot scripts: the window on a private Xvfb server,
# past its About box, with $win its dialog and $WIDTH, $HEIGHT, $X, $Y its
# geometry. Everything is stopped when the script exits.
#   avvia_finestra BUILD_DIR SONG SCREEN   (SCREEN as 800x600)
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
avvia_finestra() {
  local build=$1 song=$2 screen=$3
  display=:$((100 + RANDOM % 800))
  Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  fonivar=""
  trap '{ [ -n "$fonivar" ] && kill "$fonivar" 2>/dev/null; kill "$xvfb" 2>/dev/null; } || true' EXIT
  export DISPLAY=$display
  # SDL's dummy audio output unless one is named: on a machine without audio
  # the box that says so would cover the window.
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  "$build/fonivar" "$song" >/dev/null 2>&1 &
  fonivar=$!
  # The About box comes first: OK takes Enter.
  xdotool search --sync --onlyvisible --name "Fonivar for Windows" >/dev/null
  sleep 1
  xdotool key Return
  sleep 1.5
  win=$(xdotool search --onlyvisible --name "Fonivar for Windows" | tail -1)
  eval "$(xdotool getwindowgeometry --shell "$win")"
}

# Clicks Play: it sits at the same fraction of the dialog at any font, its
# template rectangle being 140, 238, 41, 16 of 323 x 260 dialog units.
premi_play() {
  xdotool mousemove --window "$win" $((WIDTH * 1605 / 3230)) $((HEIGHT * 246 / 260)) click 1
}
