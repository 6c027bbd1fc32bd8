#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build, the cross-check against
# midicsv, and the Debian package (installed in a clean root when run as root).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFONIVAR_SANITIZE=ON
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
(cd build && ctest --output-on-failure -j "$jobs") || status=1
(cd build-asan && ctest --output-on-failure -j "$jobs") || status=1
tests/cross_check_midicsv.sh build/fonivar-cli || status=1
# A fixed seed and count: the same fuzzing every run, so that CI checks the
# regressions without finding new inputs by chance (long runs: scripts/fuzz.sh).
FUZZ_SEED=1 FUZZ_RUNS=20000 scripts/fuzz.sh || status=1
scripts/package-test.sh build || status=1
exit $status
