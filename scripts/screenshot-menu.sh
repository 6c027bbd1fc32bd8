#!/usr/bin/env bash
# Makes a screenshot of the window playing the demo song with its
# Riproduzione menu open, under a private Xvfb server, in the language of the
# environment:
#   scripts/screenshot-menu.sh [OUTPUT.png] [BUILD_DIR]
#   LANG=en_US.UTF-8 scripts/screenshot-menu.sh docs/fonivar-menu-en.png
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/fonivar-menu.png}
build=${2:-build}
mkdir -p "$(dirname "$out")"
. scripts/finestra-xvfb.sh
avvia_finestra "$build" demo/demo.mid 800x600
premi_play
sleep 5
# Alt+R opens the menu (Alt+P, "&Playback", in English); the menu is a
# window of its own over the frame, so the screen is taken where the frame is.
tasto=r
case "${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}" in en | en_* | en.* | en@*) tasto=p ;; esac
xdotool key "alt+$tasto"
sleep 1
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "$out"
