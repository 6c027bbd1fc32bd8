#!/usr/bin/env bash
# Makes a screenshot of the window playing the demo song, under a private
# Xvfb server: scripts/screenshot.sh [OUTPUT.png] [BUILD_DIR]
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/fonivar-playing.png}
build=${2:-build}
mkdir -p "$(dirname "$out")"
. scripts/finestra-xvfb.sh
avvia_finestra "$build" demo/demo.mid 800x600
premi_play
sleep 6
import -window "$win" "$out"
echo "$out"
