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
  trap '{ [ -n "$fonivar" ] && kill "$fonivar" 2>/dev/null; kill "$xvfb" 2>/dev/null; [ -z "${FONIVAR_CONFIG:-}" ] && rm -rf "$config"; } || true' EXIT
  export DISPLAY=$display
  # SDL's dummy audio output unless one is named: on a machine without audio
  # the box that says so would cover the window.
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  # Settings of its own, removed at exit, unless FONIVAR_CONFIG names a folder:
  # the window starts as on a first run, not with what the user's remembers.
  config=${FONIVAR_CONFIG:-$(mktemp -d)}
  export XDG_CONFIG_HOME=$config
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

# Starts the song with Play's shortcut, Ctrl+P: the dialog's place in the
# frame depends on the menu bar's height.
premi_play() {
  xdotool windowfocus --sync "$win"
  xdotool key ctrl+p
}

# Opens a window of the dialog's with its shortcut (as ctrl+l) and puts it at
# the dialog's right; $accanto is that window.
apri_accanto() {
  local tasto=$1 titolo=$2
  xdotool windowfocus --sync "$win"
  xdotool key "$tasto"
  accanto=$(xdotool search --sync --onlyvisible --name "^$titolo\$" | tail -1)
  xdotool windowmove "$accanto" $((X + WIDTH + 8)) "$Y"
  sleep 0.5
}
