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
. scripts/finestra-xvfb.sh
avvia_finestra "$build" demo/karaoke.kar 1600x900
# Ctrl+L on the dialog opens the lyrics window; it goes to the dialog's right.
apri_accanto ctrl+l Parole
parole=$accanto
premi_play
sleep 7.2
import -window "$parole" "$out/fonivar-lyrics.png"
echo "$out/fonivar-lyrics.png"
xdotool mousemove --window "$parole" 20 20 click 1
xdotool key ctrl+plus ctrl+plus ctrl+plus
sleep 9.5
import -window "$parole" "$out/fonivar-lyrics-large.png"
echo "$out/fonivar-lyrics-large.png"
