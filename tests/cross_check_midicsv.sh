#!/usr/bin/env bash
# Cross-checks the loader against midicsv on real MIDI files written elsewhere:
# the songs of Debian's openttd-openmsx package and well-formed files of the
# shared test corpus. Usage: tests/cross_check_midicsv.sh FONIVAR_CLI
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 FONIVAR_CLI" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
cli=$(realpath "$1")
if ! command -v midicsv >/dev/null 2>&1; then
  echo "midicsv not installed, skipped"
  exit 0
fi
if [ ! -x "$cli" ]; then
  echo "FAIL: $1 is not an executable"
  echo "0 passed, 1 failed"
  exit 1
fi

files=()
while IFS= read -r f; do
  files+=("$f")
done < <(dpkg -L openttd-openmsx 2>/dev/null | grep -i '\.mid$' | sort || true)
if [ ${#files[@]} -eq 0 ]; then
  echo "FAIL: no songs from openttd-openmsx (install it: scripts/install-deps.sh)"
  echo "0 passed, 1 failed"
  exit 1
fi

# Corpus files that are well-formed Standard MIDI Files of format 0 or 1:
# texts (some longer than 79 bytes) and karaoke lyrics, sysex between notes,
# pitch bends, long delta times, a late End-of-Track.
corpus="$here/../../shared/corpus/test-midi-files"
corpus_files=(
  test-2-tracks-type-0.mid
  test-2-tracks-type-1.mid
  test-all-gm-sounds.mid
  test-all-gs-sounds.mid
  test-all-xg-sounds.mid
  test-c-major-scale.mid
  test-control-00-20-bank-select.mid
  test-karaoke-kar.mid
  test-multichannel-chords-0.mid
  test-multichannel-chords-3.mid
  test-note-on-velocity.mid
  test-rpn-00-00-pitch-bend-range.mid
  test-silence-end-of-track.mid
  test-silence-text-metaevent.mid
  test-smpte-offset.mid
  test-sysex-7x-08-0x-scale-tuning.mid
  test-track-length.mid
  test-vlq-4-byte.mid
)
# Unit cases: each channel message form, text metas 0x01-0x09, sysex as F0
# and F7, empty texts at the start of a track.
units="$here/../../shared/corpus/midi-unit-test-cases"
unit_files=(
  track-events/0x08-NoteOff.mid
  track-events/0x09-NoteOn.mid
  track-events/0x0A-PolyphonicPressure.mid
  track-events/0x0C-ProgramChange.mid
  track-events/0x0D-ChannelPressure.mid
  track-events/0x0E-PitchBlend.mid
  track-events/system-common/0xF0-SystemExclusive.mid
  track-events/system-common/0xF7-EndOfExclusive.mid
  track-events/system-common/meta/0xFF01-Text.mid
  track-events/system-common/meta/0xFF05-LyricsText.mid
  track-events/system-common/meta/0xFF07-CuePoint.mid
  track-events/system-common/meta/0xFF08-ProgramName.mid
  track-events/system-common/meta/0xFF09-DeviceName.mid
  track-events/system-common/meta/0xFF7F-SequencerSpecific.mid
  track-events/system-common/meta/text/16-track-names.mid
  track-events/system-common/meta/text/copyright-text.mid
  track-events/system-common/meta/text/twelve-whole-note-lyrics.mid
  track-events/system-common/meta/text/twelve-whole-note-text.mid
  misc/tuba-note-increasing-length.mid
)
if [ -d "$corpus" ] && [ -d "$units" ]; then
  for f in "${corpus_files[@]}"; do
    files+=("$corpus/$f")
  done
  for f in "${unit_files[@]}"; do
    files+=("$units/$f")
  done
else
  echo "note: shared corpus not found, corpus files skipped"
fi

exec python3 "$here/cross_check_midicsv.py" "$cli" "${files[@]}"
