#!/usr/bin/env bash
# Installs what is needed, builds, and starts Fonivar on the demo song.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
exec build/fonivar-cli play demo/demo.mid --device 1
