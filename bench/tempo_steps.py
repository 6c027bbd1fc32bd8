#!/usr/bin/env python3
"""Note timing across dense tempo changes, on fonivar-cli's simulated clock.

Writes a format 1 file (480 ticks per quarter note) whose first track changes
the tempo every 240 ticks and whose second track plays one short note every
480 ticks (on at 480*j + 120, off 60 ticks later), so that two tempo changes
fall between a note-off and the next note-on. It then runs
`fonivar-cli log FILE --device D` and compares the moment each note starts
(the note-on sent to the MIDI device, or the first tone of the note on the
speaker) with the note's time on the tempo map, and prints how many notes are
off by more than 1 ms and by how much.

Usage: bench/tempo_steps.py FONIVAR_CLI [--device 0|1] [--notes N] [--keep DIR]
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from smf_bytes import chunk, vlq

DIVISION = 480
TEMPO_EVERY = 240
NOTE_EVERY = 480
NOTE_AT = 120
NOTE_LENGTH = 60
KEYS = range(60, 84)  # each note's tones are told apart by their frequency
SEMITONES = (1.0, 1.0594, 1.1225, 1.1890, 1.2597, 1.3346, 1.4141, 1.4982, 1.5872, 1.6816, 1.7818, 1.8876)






def track(events):
    """A track body from (tick, bytes) pairs in tick order, with End of Track."""
    body = bytearray()
    last = 0
    for tick, data in events:
        body += vlq(tick - last) + data
        last = tick
    body += vlq(0) + b"\xFF\x2F\x00"
    return chunk(b"MTrk", bytes(body))


def tempos(count):
    """count tempo values between 300000 and 900000 us per quarter note."""
    seed = 7
    out = []
    for _ in range(count):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(300000 + ((seed >> 8) % 13) * 50000)
    return out


def song(notes):
    end = NOTE_EVERY * notes
    changes = [(k * TEMPO_EVERY, t) for k, t in enumerate(tempos(end // TEMPO_EVERY + 1))]
    tempo_track = track([(tick, b"\xFF\x51\x03" + t.to_bytes(3, "big")) for tick, t in changes])
    events = []
    for j in range(notes):
        on = NOTE_EVERY * j + NOTE_AT
        key = KEYS[j % len(KEYS)]
        events.append((on, bytes([0x90, key, 100])))
        events.append((on + NOTE_LENGTH, bytes([0x80, key, 0])))
    note_track = track(events)
    head = chunk(b"MThd", (1).to_bytes(2, "big") + (2).to_bytes(2, "big") + DIVISION.to_bytes(2, "big"))
    return head + tempo_track + note_track, changes, [(e[0], e[1][1]) for e in events[::2]]


def map_ms(tick, changes):
    """Milliseconds of tick on the tempo map (first change at tick 0)."""
    seconds = 0.0
    for i, (start, tempo) in enumerate(changes):
        following = changes[i + 1][0] if i + 1 < len(changes) else None
        if following is None or tick < following:
            return (seconds + (tick - start) * tempo / (DIVISION * 1e6)) * 1000.0
        seconds += (following - start) * tempo / (DIVISION * 1e6)
    return seconds * 1000.0


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def speaker_hz(key):
    """The speaker's frequency for a key, as its polyphony computes it."""
    octave, semitone = divmod(key, 12)
    return int(f32(f32(16.353125) * 2**octave * f32(SEMITONES[semitone])))


def note_starts(log, device, notes, changes):
    """Start in ms of each (tick, key) note from `fonivar-cli log` output;
    None for a note that never sounded."""
    heard = []  # (ms, key or frequency)
    for line in log.splitlines():
        parts = line.split()
        if len(parts) != 4:
            continue
        if device == 1 and parts[1] == "90" and parts[3] != "00":
            heard.append((int(parts[0]), int(parts[2], 16)))
        elif device == 0 and parts[1] == "tone":
            heard.append((int(parts[0]), int(parts[2])))
    starts = []
    at = 0
    for tick, key in notes:
        want = key if device == 1 else speaker_hz(key)
        expected = map_ms(tick, changes)
        found = None
        for i in range(at, len(heard)):
            if heard[i][0] > expected + 1000:
                break
            if heard[i][1] == want and heard[i][0] >= expected - 1000:
                found = i
                break
        if found is None:
            starts.append(None)
        else:
            starts.append(heard[found][0])
            at = found + 1
    return starts


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("cli")
    ap.add_argument("--device", type=int, default=1, choices=(0, 1))
    ap.add_argument("--notes", type=int, default=120)
    ap.add_argument("--keep", metavar="DIR")
    args = ap.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="tempo_steps.")
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "tempo_steps.mid")
    data, changes, ons = song(args.notes)
    with open(path, "wb") as f:
        f.write(data)
    run = subprocess.run([args.cli, "log", path, "--device", str(args.device)], capture_output=True, text=True)
    if not args.keep:
        shutil.rmtree(work)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.exit("fonivar-cli log failed with status %d" % run.returncode)

    starts = note_starts(run.stdout, args.device, ons, changes)
    errors = [start - map_ms(tick, changes) for start, (tick, _) in zip(starts, ons) if start is not None]
    off = [e for e in errors if abs(e) > 1.0]
    print("device %d: %d notes, %d tempo changes" % (args.device, len(ons), len(changes)))
    print("notes that never sounded: %d" % starts.count(None))
    print("notes off their tempo-map time by more than 1 ms: %d" % len(off))
    if off:
        print("error of those: from %+.1f ms to %+.1f ms" % (min(off), max(off)))
    if errors:
        print("largest error of the notes heard: %.1f ms" % max(abs(e) for e in errors))

if __name__ == "__main__":
    main()
