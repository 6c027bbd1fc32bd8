#!/usr/bin/env bash
# Builds the fuzz targets with ASan + UBSan (clang, libFuzzer) and runs each
# for SECONDS (default 60), one after the other; TARGET... names some only. Working corpora are kept in
# the build directory; any crash is left there as crash-* and fails the run:
# copy it to tests/regressions/TARGET/ once it is fixed.
#   FUZZ_BUILD   build directory (default build-fuzz)
#   FUZZ_JOBS    parallel builds (default 4)
#   FUZZ_NO_BUILD=1  run what is built (for several runs side by side)
#   FUZZ_RUNS=N  run each target for N inputs instead of SECONDS, and
#   FUZZ_SEED=S  from random seed S: with both set, a run is the same every
#                time on the same build (as CI wants)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(midi_loader suo_list wav_decoder script)
build=${FUZZ_BUILD:-build-fuzz}
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build" -j "${FUZZ_JOBS:-4}"
fi

corpus=../shared/corpus
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Seed folders: the crafted seeds, the demo's files (linked from a folder of
# the build, as libFuzzer reads folders only) and the shared corpus.
seeds() {
  local demo="$build/seeds/$1"
  mkdir -p "$demo"
  case "$1" in
    midi_loader) ln -sf "$PWD/demo/demo.mid" "$demo/" ;;
    suo_list) ln -sf "$PWD/demo/demo.suo" "$demo/" ;;
    wav_decoder) for w in demo/*.wav; do ln -sf "$PWD/$w" "$demo/"; done ;;
  esac
  echo "fuzz/seeds/$1 $demo"
  if [ "$1" = midi_loader ] && [ -d "$corpus" ]; then echo "$corpus/test-midi-files $corpus/midi-unit-test-cases"; fi
}
dict() {
  case "$1" in
    midi_loader) echo fuzz/midi.dict ;;
    suo_list) echo fuzz/suo_list.dict ;;
    wav_decoder) echo fuzz/wav.dict ;;
    script) echo fuzz/script.dict ;;
  esac
}

status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work" "$build/artifacts/$t"
  # The first run of a target also replays what once crashed it.
  # shellcheck disable=SC2046
  limit=(-max_total_time="$seconds")
  [ -n "${FUZZ_RUNS:-}" ] && limit=(-runs="$FUZZ_RUNS")
  [ -n "${FUZZ_SEED:-}" ] && limit+=(-seed="$FUZZ_SEED")
  if ! "$build/fuzz_$t" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -dict="$(dict $t)" -artifact_prefix="$build/artifacts/$t/" \
      "$work" $(seeds $t) tests/regressions/$t >"$build/$t.log" 2>&1; then
    echo "fuzz $t: FAILED, see $build/$t.log and $build/artifacts/$t/"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$build/$t.log" | tail -1 || true)
  echo "fuzz $t: ${runs:-?} executions, $cov"
done
exit $status
