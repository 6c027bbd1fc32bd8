#!/usr/bin/env bash
# Screenshots of the window playing the demo song under a light and a dark
# desktop palette (KDE's Breeze and Breeze Dark colour schemes, which Qt reads
# from kdeglobals), on a private Xvfb server:
#   scripts/screenshot-colours.sh [DIR] [BUILD_DIR]
# writes DIR/fonivar-light.png and DIR/fonivar-dark.png (DIR is docs/).
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-docs}
build=${2:-build}
mkdir -p "$dir"
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# kdeglobals of a colour scheme: window, view (fields), button, selection,
# tooltip; background then foreground.
schema() {
  local window=$1 view=$2 button=$3 text=$4
  cat <<EOT
[Colors:Window]
BackgroundNormal=$window
ForegroundNormal=$text
[Colors:View]
BackgroundNormal=$view
ForegroundNormal=$text
[Colors:Button]
BackgroundNormal=$button
ForegroundNormal=$text
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:Tooltip]
BackgroundNormal=$window
ForegroundNormal=$text
EOT
}
shot() {
  local name=$1
  shift
  mkdir -p "$config/$name"
  schema "$@" >"$config/$name/kdeglobals"
  (
    export XDG_CONFIG_HOME=$config/$name XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 QT_QPA_PLATFORM=xcb
    unset FONIVAR_PALETTE
    . scripts/finestra-xvfb.sh
    avvia_finestra "$build" demo/demo.mid 800x600
    premi_play
    sleep 6
    import -window "$win" "$dir/fonivar-$name.png"
  )
  echo "$dir/fonivar-$name.png"
}
shot light 239,240,241 252,252,252 239,240,241 35,38,41
shot dark 49,54,59 35,38,41 49,54,59 239,240,241
