#!/usr/bin/env bash
# A screenshot of the queue window, under a private Xvfb server, with the
# demo folder's songs queued and the first one playing:
# scripts/screenshot-queue.sh [OUTPUT_DIR] [BUILD_DIR]
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
build=${2:-build}
mkdir -p "$out"
. scripts/finestra-xvfb.sh
# A folder queues its songs in name order.
avvia_finestra "$build" demo 1600x900
# Ctrl+U on the dialog opens the queue window; it goes to the dialog's right.
apri_accanto ctrl+u Coda
coda=$accanto
premi_play
sleep 2
import -window "$coda" "$out/fonivar-queue.png"
echo "$out/fonivar-queue.png"
