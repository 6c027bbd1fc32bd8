#!/usr/bin/env python3
"""Writes the demo song's two WAV samples and its .suo cue list.

bell.wav: a struck bell (decaying inharmonic partials), 16-bit mono 22050 Hz.
clap.wav: a hand-clap like noise burst, 8-bit mono 11025 Hz.
Both are synthesised here; nothing is taken from elsewhere.
"""
import math
import os
import random
import struct
import sys


def wav(path, rate, bits, samples):
    width = bits // 8
    if bits == 16:
        data = b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples)
    else:
        data = bytes(max(0, min(255, int(128 + s * 127))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * width, width, bits)
    with open(path, "wb") as f:
        f.write(header + fmt + b"data" + struct.pack("<I", len(data)) + data)


def bell(rate=22050, seconds=1.6):
    partials = [(1.0, 1.0, 2.2), (2.76, 0.5, 3.5), (5.40, 0.25, 5.0), (8.93, 0.12, 7.0)]
    base = 1046.5  # C6
    out = []
    for i in range(int(rate * seconds)):
        t = i / rate
        attack = min(1.0, t / 0.004)
        s = sum(a * math.exp(-d * t) * math.sin(2 * math.pi * base * r * t) for r, a, d in partials)
        out.append(0.35 * attack * s)
    return out


def clap(rate=11025, seconds=0.25):
    rnd = random.Random(1992)
    out = []
    for i in range(int(rate * seconds)):
        t = i / rate
        # Three quick bursts, then a short tail.
        env = sum(math.exp(-((t - c) / 0.004) ** 2) for c in (0.0, 0.012, 0.024)) + math.exp(-t / 0.05) * 0.6
        out.append(0.5 * env * (rnd.random() * 2 - 1))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else here
    wav(os.path.join(out, "bell.wav"), 22050, 16, bell())
    wav(os.path.join(out, "clap.wav"), 11025, 8, clap())
    # Ticks at 480 per quarter: the bell opens the song and the chorus, the
    # clap marks the verse's turn and the coda.
    with open(os.path.join(out, "demo.suo"), "w", newline="\n") as f:
        f.write("0 bell.wav\n7680 clap.wav\n15360 bell.wav\n26880 clap.wav\n")


if __name__ == "__main__":
    main()
