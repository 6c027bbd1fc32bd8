#!/usr/bin/env python3
"""The cost of `fonivar-cli log` against the song's length.

Writes two songs of ten notes each, one spread over 3 minutes and one over
5 seconds, and runs `fonivar-cli log SONG --device D > /dev/null` on each in
turn (one warm-up round, then --runs timed rounds), for the synthesizer's
log (--device 1) and the speaker's (--device 0). Prints the median wall time
of each, the ratio long / short, and the peak resident memory of one run
(/usr/bin/time -v). Then, for the memory a log keeps, the peak memory of the log of a
dense song (--dense notes over 3 minutes) beside that of the 5-second one.

Usage: bench/bench_log.py FONIVAR_CLI [--runs R] [--dense N] [--keep DIR]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smf_bytes import chunk, header, vlq  # noqa: E402

DIVISION = 480  # at 120 bpm: 960 ticks a second


def song(seconds, notes):
    """notes notes, one after the other, each held for half its share of
    seconds, on channels 1 to 10 in turn."""
    step = int(seconds * 960 / notes)
    body = bytearray()
    for i in range(notes):
        channel, key = i % 10, 40 + i % 48
        body += vlq(0 if i == 0 else step - step // 2) + bytes([0x90 | channel, key, 100])
        body += vlq(step // 2) + bytes([0x80 | channel, key, 0])
    body += vlq(0) + b"\xff\x2f\x00"
    return header(0, 1, DIVISION) + chunk(b"MTrk", bytes(body))


def run(cmd):
    """Wall-clock seconds of one run of cmd, its output discarded; exits
    when it fails."""
    start = time.perf_counter()
    rc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    wall = time.perf_counter() - start
    if rc != 0:
        sys.exit(f"bench_log: {' '.join(cmd)} exited with {rc}")
    return wall


def peak_kb(cmd):
    """Peak resident memory of one run of cmd in KB, as /usr/bin/time -v
    reports it (a child forked from this interpreter would count its pages
    before the exec)."""
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in r.stderr.split("\n"):
        if "Maximum resident set size" in line:
            return int(line.split()[-1])
    sys.exit("bench_log: /usr/bin/time -v gave no peak memory (apt-get install time)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--dense", type=int, default=100000)
    ap.add_argument("--keep")
    a = ap.parse_args()
    folder = a.keep or tempfile.mkdtemp(prefix="bench-log-")
    os.makedirs(folder, exist_ok=True)
    paths = {}
    for name, seconds, notes in (("long", 180, 10), ("short", 5, 10), ("dense", 180, a.dense)):
        paths[name] = os.path.join(folder, name + ".mid")
        with open(paths[name], "wb") as f:
            f.write(song(seconds, notes))
    try:
        print(f"{'output':10} {'3 min ms':>9} {'5 s ms':>9} {'ratio':>7} {'3 min KB':>9} {'5 s KB':>9}")
        for device in ("1", "0"):
            walls = {"long": [], "short": []}
            for r in range(a.runs + 1):
                for name in ("long", "short"):
                    wall = run([a.cli, "log", paths[name], "--device", device])
                    if r > 0:
                        walls[name].append(wall)
            long_ms, short_ms = (statistics.median(walls[n]) * 1000 for n in ("long", "short"))
            peak = {n: peak_kb([a.cli, "log", paths[n], "--device", device]) for n in ("long", "short")}
            label = "synth" if device == "1" else "speaker"
            print(f"{label:10} {long_ms:9.2f} {short_ms:9.2f} {long_ms / short_ms:7.2f} "
                  f"{peak['long']:9d} {peak['short']:9d}")
        wall = run([a.cli, "log", paths["dense"], "--device", "1"])
        rss = peak_kb([a.cli, "log", paths["dense"], "--device", "1"])
        short_rss = peak_kb([a.cli, "log", paths["short"], "--device", "1"])
        print(f"dense song, {a.dense} notes over 3 min (synth): {wall * 1000:.1f} ms, {rss} KB peak "
              f"({rss - short_rss:+d} KB against the 5 s song; file {os.path.getsize(paths['dense'])} bytes)")
    finally:
        if not a.keep:
            for p in paths.values():
                os.remove(p)
            os.rmdir(folder)


if __name__ == "__main__":
    main()
