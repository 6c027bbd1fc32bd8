#!/usr/bin/env python3
"""Writes demo/demo.mid: a short tune in C major for flute, piano and bass.

Format 1, division 480: a conductor track (title, text, time and key
signature, markers, tempo changes with a closing ritardando) and three
instrument tracks with program changes, volume and pan. The flute track
carries a few lyrics. About 39 seconds long.

Usage: demo/make_demo.py [OUTPUT]   (default: demo.mid next to this script)
"""

import os
import struct
import sys

DIVISION = 480
BAR = 4 * DIVISION

# One chord per bar; bar 15 splits into two halves.
PROGRESSION = [
    "C", "Am", "F", "G",
    "C", "Am", "Dm", "G",
    "F", "G", "Em", "Am",
    "F", "G", ("Dm", "G"), "C",
]
CHORD_NOTES = {  # close voicings around middle C
    "C": (60, 64, 67), "Am": (60, 64, 69), "F": (60, 65, 69),
    "G": (59, 62, 67), "Dm": (62, 65, 69), "Em": (59, 64, 67),
}
BASS_ROOT = {"C": 36, "Am": 45, "F": 41, "G": 43, "Dm": 38, "Em": 40}

# Melody: (note or None for a rest, length in beats); each bar sums to 4.
G4, A4, B4 = 67, 69, 71
C5, D5, E5, F5, G5, A5, B5, C6 = 72, 74, 76, 77, 79, 81, 83, 84
MELODY = [
    [(G4, .5), (C5, .5), (E5, 1), (D5, .5), (C5, .5), (E5, 1)],
    [(A4, 1), (C5, 1), (E5, 1.5), (D5, .5)],
    [(C5, 1), (A4, 1), (F5, 1), (E5, .5), (D5, .5)],
    [(D5, 2), (B4, 1), (None, 1)],
    [(G4, .5), (C5, .5), (E5, 1), (G5, 1), (E5, 1)],
    [(A5, 1.5), (G5, .5), (E5, 1), (C5, 1)],
    [(D5, 1), (F5, 1), (A5, 1), (G5, .5), (F5, .5)],
    [(G5, 3), (None, 1)],
    [(A5, 1), (A5, .5), (G5, .5), (F5, 1), (A5, 1)],
    [(G5, 1), (G5, .5), (F5, .5), (D5, 1), (B4, 1)],
    [(E5, 1), (G5, 1), (B5, 1), (G5, 1)],
    [(A5, 2), (E5, 1), (C5, 1)],
    [(F5, 1), (A5, 1), (C6, 1.5), (A5, .5)],
    [(B5, 1), (G5, 1), (D5, 1), (F5, 1)],
    [(F5, 1), (E5, 1), (D5, 1), (B4, 1)],
    [(C5, 4)],
]
# Lyrics on the first notes of bars 1 and 9, one syllable per note.
LYRICS = {0: ["Play ", "a ", "song ", "for ", "the ", "day"],
          8: ["Sing ", "it ", "once ", "a", "gain"]}

# (tick, microseconds per quarter note): 100 bpm, 108 bpm from bar 9, then
# a ritardando over the last two bars.
TEMPOS = [(0, 600000), (8 * BAR, 555556), (14 * BAR, 666667),
          (14 * BAR + 2 * DIVISION, 750000), (15 * BAR, 800000)]
MARKERS = [(0, "Verse"), (8 * BAR, "Chorus"), (14 * BAR, "Coda")]
END_TICK = 16 * BAR + DIVISION  # one beat of release after the last chord


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


class Track:
    """Collects (tick, order, bytes) and writes an MTrk chunk.

    Lower order sorts first within a tick: metas, then controls, then note
    offs, then note ons. Channel messages use running status.
    """

    def __init__(self):
        self.events = []

    def meta(self, tick, kind, payload):
        self.events.append((tick, 0, bytes([0xFF, kind]) + vlq(len(payload)) + payload))

    def text(self, tick, kind, s):
        self.meta(tick, kind, s.encode("ascii"))

    def channel(self, tick, order, *data):
        self.events.append((tick, order, bytes(data)))

    def chunk(self, end_tick):
        body = bytearray()
        now = 0
        status = None
        for tick, _order, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            body += vlq(tick - now)
            now = tick
            if data[0] < 0xF0 and data[0] == status:
                body += data[1:]
            else:
                body += data
                status = data[0] if data[0] < 0xF0 else None
        body += vlq(end_tick - now) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def note(track, channel, tick, length, key, velocity, off_form):
    track.channel(tick, 3, 0x90 | channel, key, velocity)
    if off_form == "note-off":
        track.channel(tick + length, 2, 0x80 | channel, key, 64)
    else:
        track.channel(tick + length, 2, 0x90 | channel, key, 0)


def setup(track, tick, channel, name, program, volume, pan):
    track.text(tick, 0x03, name)
    track.channel(tick, 1, 0xC0 | channel, program)
    track.channel(tick, 1, 0xB0 | channel, 7, volume)
    track.channel(tick, 1, 0xB0 | channel, 10, pan)
    track.channel(tick, 1, 0xB0 | channel, 91, 40)


def conductor():
    t = Track()
    t.text(0, 0x03, "Fonivar demo")
    t.text(0, 0x01, "A short tune written for Fonivar")
    t.meta(0, 0x58, bytes([4, 2, 24, 8]))
    t.meta(0, 0x59, bytes([0, 0]))
    for tick, us in TEMPOS:
        t.meta(tick, 0x51, us.to_bytes(3, "big"))
    for tick, s in MARKERS:
        t.text(tick, 0x06, s)
    return t


def melody():
    t = Track()
    setup(t, 0, 0, "Flute", 73, 100, 76)
    for bar, notes in enumerate(MELODY):
        tick = bar * BAR
        syllables = list(LYRICS.get(bar, []))
        for beat_index, (key, beats) in enumerate(notes):
            length = int(beats * DIVISION)
            if key is not None:
                on_beat = (tick - bar * BAR) % DIVISION == 0
                velocity = 92 if beat_index == 0 else (84 if on_beat else 76)
                note(t, 0, tick, length - 24, key, velocity, "running")
                if syllables:
                    t.text(tick, 0x05, syllables.pop(0))
            tick += length
    return t


def bar_chords(bar):
    item = PROGRESSION[bar]
    if isinstance(item, tuple):
        return [(item[0], 0, 2 * DIVISION), (item[1], 2 * DIVISION, 2 * DIVISION)]
    return [(item, 0, BAR)]


def piano():
    t = Track()
    setup(t, 0, 1, "Piano", 0, 78, 48)
    for bar in range(len(PROGRESSION)):
        last = bar == len(PROGRESSION) - 1
        for name, start, span in bar_chords(bar):
            # Half-note chords; the last chord rings through the release.
            step = span if last else min(span, 2 * DIVISION)
            for offset in range(0, span, step):
                tick = bar * BAR + start + offset
                length = END_TICK - tick if last else step - 30
                velocity = 70 if offset == 0 else 62
                for key in CHORD_NOTES[name]:
                    note(t, 1, tick, length, key, velocity, "note-off")
    return t


def bass():
    t = Track()
    setup(t, 0, 2, "Bass", 32, 96, 64)
    for bar in range(len(PROGRESSION)):
        for name, start, span in bar_chords(bar):
            root = BASS_ROOT[name]
            tick = bar * BAR + start
            if bar == len(PROGRESSION) - 1:
                pattern = [(root, 4)]
            elif span == BAR:
                pattern = [(root, 1.5), (root, .5), (root + 7, 1), (root + 12, 1)]
            else:
                pattern = [(root, 1), (root + 7, 1)]
            for key, beats in pattern:
                length = int(beats * DIVISION)
                note(t, 2, tick, length - 40, key, 88 if beats >= 1 else 72, "running")
                tick += length
    return t


def song():
    tracks = [conductor(), melody(), piano(), bass()]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), DIVISION)
    return header + b"".join(t.chunk(END_TICK) for t in tracks)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "demo.mid")
    with open(out, "wb") as f:
        f.write(song())


if __name__ == "__main__":
    main()
