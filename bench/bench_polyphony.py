#!/usr/bin/env python3
"""Voices stolen and render time against the synthesizer's polyphony.

Writes a dense song (30 s at 120 bpm: on each of 15 channels a three-note
piano chord every 250 ms, each held 1.5 s, so that about 270 notes and their
releases sound at once) and renders it with `fonivar-cli render SONG OUT.wav
--polyphony N` for each N of --voices (256 is FluidSynth's default). Prints
for each the "voices stolen: N" that the render reports on standard error
(0 when it says nothing) and the median wall time of --runs renders, with
its ratio to the first N's.

Usage: bench/bench_polyphony.py FONIVAR_CLI [--voices N,N,...] [--runs R] [--keep DIR]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smf_bytes import chunk, header, vlq  # noqa: E402


def song():
    events = []
    for c in [x for x in range(16) if x != 9]:
        events.append((0, bytes([0xC0 | c, 0])))
        for i in range(120):
            t = i * 240 + c * 7
            root = 36 + (i * 5 + c * 3) % 48
            for k in (root, root + 4, root + 7):
                events.append((t, bytes([0x90 | c, k, 90])))
                events.append((t + 1440, bytes([0x80 | c, k, 0])))
    # At one tick the note-offs go before the note-ons.
    events.sort(key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90))
    body, last = bytearray(), 0
    for t, m in events:
        body += vlq(t - last) + m
        last = t
    body += vlq(0) + b"\xff\x2f\x00"
    return header(0, 1, 480) + chunk(b"MTrk", bytes(body))


def render(cli, path, out, voices):
    start = time.perf_counter()
    r = subprocess.run([cli, "render", path, out, "--device", "1", "--polyphony", str(voices)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit(f"bench_polyphony: render --polyphony {voices} exited with {r.returncode}:\n{r.stderr}")
    said = re.findall(r"^voices stolen: (\d+)$", r.stderr, re.M)
    return wall, int(said[0]) if said else 0, len(said)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("--voices", default="256,512,1024,2048")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--keep")
    a = ap.parse_args()
    folder = a.keep or tempfile.mkdtemp(prefix="bench-polyphony-")
    os.makedirs(folder, exist_ok=True)
    path, out = os.path.join(folder, "dense.mid"), os.path.join(folder, "dense.wav")
    with open(path, "wb") as f:
        f.write(song())
    try:
        first = None
        print(f"{'polyphony':>9} {'stolen':>8} {'lines':>5} {'render s':>9} {'ratio':>6}")
        for voices in (int(v) for v in a.voices.split(",")):
            runs = [render(a.cli, path, out, voices) for _ in range(a.runs)]
            wall = statistics.median(r[0] for r in runs)
            first = first or wall
            print(f"{voices:9d} {runs[0][1]:8d} {runs[0][2]:5d} {wall:9.2f} {wall / first:6.2f}")
    finally:
        if not a.keep:
            for p in (path, out):
                if os.path.exists(p):
                    os.remove(p)
            os.rmdir(folder)


if __name__ == "__main__":
    main()
