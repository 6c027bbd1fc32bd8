#!/usr/bin/env python3
"""Writes demo/karaoke.kar: a short karaoke song for the lyrics window.

Format 1, division 480, 100 beats per minute: a conductor track (name and
tempo), a melody track (vibraphone) and a chord track (strings), and a
"Words" track in the .kar manner: "@" headers, then one text event per
syllable, "/" before a new line and "\\" before a new paragraph, in Latin-1
as old karaoke files are. About 33 seconds long.

Usage: demo/make_karaoke.py [OUTPUT]   (default: karaoke.kar next to this script)
"""

import os
import struct
import sys

DIVISION = 480
TEMPO = 600000  # 100 beats per minute

HEADERS = ["@KMIDI KARAOKE FILE", "@V0100", "@LITAL", "@TLa sera sul mare", "@TFonivar",
           "@ICanzone dimostrativa"]

# (syllable, beats, key); a syllable starting with "/" or "\\" starts a line
# or a paragraph.
C4, D4, E4, F4, G4, A4, B4, C5, D5, E5 = 60, 62, 64, 65, 67, 69, 71, 72, 74, 76
SONG = [
    ("\\La ", 1, E4), ("se", .5, F4), ("ra ", .5, G4), ("scen", 1, C5), ("de ", 1, B4),
    ("pia", .5, A4), ("no ", .5, G4), ("sul ", 1, A4), ("ma", 1, G4), ("re,", 2, E4),
    ("/le ", 1, D4), ("bar", .5, E4), ("che ", .5, F4), ("tor", 1, A4), ("na", .5, G4), ("no ", .5, F4),
    ("in ", 1, E4), ("cit", 1, D4), ("t\u00e0.", 3, C4),
    ("\\Can", 1, G4), ("ta ", 1, A4), ("con ", 1, B4), ("me, ", 1, C5),
    ("non ", .5, D5), ("\u00e8 ", .5, C5), ("dif", 1, B4), ("fi", .5, A4), ("ci", .5, G4), ("le:", 2, A4),
    ("/u", .5, G4), ("na ", .5, F4), ("pa", .5, E4), ("ro", .5, F4), ("la ", 1, G4),
    ("do", .5, A4), ("po ", .5, G4), ("l'al", 1, F4), ("tra, ", 1, E4), ("e ", 1, D4), ("si ", 1, D4),
    ("va.", 4, C4),
]
CHORDS = [(48, 52, 55), (53, 57, 60), (55, 59, 62), (48, 52, 55)]


def vlq(n):
    out = bytearray([n & 0x7F])
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def chunk(events, end_tick):
    body = bytearray()
    now = 0
    for tick, data in sorted(events, key=lambda e: e[0]):
        body += vlq(tick - now) + data
        now = tick
    body += vlq(end_tick - now) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def meta(tick, kind, payload):
    return (tick, bytes([0xFF, kind]) + vlq(len(payload)) + payload)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "karaoke.kar")
    tick = DIVISION * 2  # a bar of two beats before the first syllable
    words = [meta(0, 0x03, b"Words")] + [meta(0, 0x01, h.encode("latin-1")) for h in HEADERS]
    melody = [meta(0, 0x03, b"Melody"), (0, bytes([0xC0, 11])), (0, bytes([0xB0, 7, 110]))]
    for syllable, beats, key in SONG:
        length = int(beats * DIVISION)
        words.append(meta(tick, 0x01, syllable.encode("latin-1")))
        melody.append((tick, bytes([0x90, key, 96])))
        melody.append((tick + length - 20, bytes([0x80, key, 64])))
        tick += length
    end = tick + DIVISION
    strings = [meta(0, 0x03, b"Strings"), (0, bytes([0xC1, 48])), (0, bytes([0xB1, 7, 70]))]
    bar = 4 * DIVISION
    for n, start in enumerate(range(0, end - bar // 2, bar)):
        for key in CHORDS[n % len(CHORDS)]:
            strings.append((start, bytes([0x91, key, 60])))
            strings.append((min(start + bar, end) - 10, bytes([0x81, key, 64])))
    conductor = [meta(0, 0x03, b"La sera sul mare"), meta(0, 0x51, struct.pack(">I", TEMPO)[1:])]
    tracks = [chunk(conductor, end), chunk(melody, end), chunk(strings, end), chunk(words, end)]
    with open(out, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), DIVISION) + b"".join(tracks))


if __name__ == "__main__":
    main()
