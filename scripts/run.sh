#!/usr/bin/env bash
# Installs what is needed, builds, and starts Fonivar's window on the demo
# song; without a display, plays the demo with fonivar-cli instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/fonivar demo/demo.mid
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): playing the demo with fonivar-cli play instead." >&2
exec build/fonivar-cli play demo/demo.mid --device 1
