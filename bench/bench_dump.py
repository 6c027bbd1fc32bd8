#!/usr/bin/env python3
"""Load cost by song size: fonivar-cli dump against midicsv, 10k to 20M notes.

For each size writes a format 1 song of 32 tracks (a conductor track with a
tempo change every 10 s, then 31 tracks of chords in running status,
note-offs as note-ons of velocity 0, about two tracks a channel) into a
temporary directory, each as dense as a 3-minute song of 1M notes (or all of
one length with --seconds). It checks that `fonivar-cli dump` stores as many
channel messages as `midicsv` prints, then times both alternately with their
output discarded (one warm-up, then R timed runs each) and reports both
medians, their ratio, the peak resident memory of each (one more run under
GNU time) beside the file's size, and the log-log slope of the dump's time
against the notes from 100k up. Each file is deleted once measured.

Usage: bench/bench_dump.py FONIVAR_CLI [--notes N]... [--runs R] [--seconds S] [--dir DIR]
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from smf_bytes import chunk, header, vlq

TRACKS = 32
DIVISION = 480
# Every song is as dense as a 3-minute song of 1M notes (about 5,600 notes a
# second): its length grows with its notes, so that each size does the same
# work per note and the cost's growth shows. --seconds fixes the length.
SECONDS_PER_MILLION = 180
SIZES = [10_000, 100_000, 1_000_000, 5_000_000, 20_000_000]


def conductor_track(seconds):
    """Track 0: its name and a tempo change every 10 s."""
    body = bytearray(vlq(0) + b"\xFF\x03" + vlq(9) + b"Conductor")
    for k, t in enumerate(range(0, seconds, 10)):
        tempo = 500000 + (k % 3) * 10000
        body += vlq(0 if k == 0 else 10 * 2 * DIVISION) + b"\xFF\x51\x03" + tempo.to_bytes(3, "big")
    body += vlq(DIVISION) + b"\xFF\x2F\x00"
    return chunk(b"MTrk", bytes(body))


def note_track(index, notes, ticks):
    """One track of `notes` notes over the song: a program change, then
    chords of k notes every s ticks, each released half way to the next, all
    on one running status (note-offs as note-ons of velocity 0)."""
    channel = index % 16
    k = max(1, -(-notes // ticks))
    steps = -(-notes // k)
    s = max(2, ticks // steps)
    on_delta, off_delta = s - s // 2, s // 2

    def chord(step, count, first_delta):
        out = bytearray()
        base = 36 + (step * 7 + index) % 48
        keys = [(base + 3 * j) % 128 for j in range(count)]
        for j, key in enumerate(keys):
            out += (vlq(first_delta) if j == 0 else b"\x00") + bytes([key, 40 + (step + j) % 80])
        for j, key in enumerate(keys):
            out += (vlq(off_delta) if j == 0 else b"\x00") + bytes([key, 0])
        return bytes(out)

    body = bytearray(vlq(0) + b"\xFF\x03" + vlq(8) + b"Track %02d" % index)
    body += vlq(0) + bytes([0xC0 | channel, (index * 5) % 128])
    # Chords repeat every 12 steps: a cycle is built once and copied; the
    # last chord holds the notes left.
    last = notes - (steps - 1) * k
    first = chord(0, k if steps > 1 else last, 0)
    body += first[:1] + bytes([0x90 | channel]) + first[1:]
    middle = steps - 2 if steps > 1 else 0
    full, rest = divmod(middle, 12)
    body += b"".join(chord(step, k, on_delta) for step in range(1, 13)) * full
    body += b"".join(chord(1 + j, k, on_delta) for j in range(rest))
    if steps > 1:
        body += chord(1 + rest, last, on_delta)
    body += vlq(DIVISION) + b"\xFF\x2F\x00"
    return chunk(b"MTrk", bytes(body))


def write_song(path, notes, seconds):
    """A song of exactly `notes` notes over `seconds` at 120 beats per
    minute; returns its channel messages."""
    ticks = seconds * 2 * DIVISION
    n = TRACKS - 1
    per_track = [notes // n + (1 if i < notes % n else 0) for i in range(n)]
    with open(path, "wb") as f:
        f.write(header(1, TRACKS, DIVISION))
        f.write(conductor_track(seconds))
        for i, count in enumerate(per_track):
            f.write(note_track(i + 1, count, ticks))
    return 2 * notes + n


def run(cmd):
    """Wall seconds of one run, its output discarded."""
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak_kb(cmd):
    """Peak resident kilobytes of one run, through GNU time (the child of a
    small process: a child of Python would count Python's pages); None
    without it."""
    if not os.path.exists("/usr/bin/time"):
        return None
    p = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return int(p.stderr.decode("latin-1").strip().splitlines()[-1])


def count(cmd, pattern):
    """Lines of cmd's output that hold pattern, and its exit status."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    g = subprocess.run(["grep", "-c", "--", pattern], stdin=p.stdout, stdout=subprocess.PIPE)
    p.stdout.close()
    rc = p.wait()
    return int(g.stdout.decode().strip() or 0), rc


def first_lines(cmd, prefix):
    """The first of cmd's opening lines that start with each prefix."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    found = {}
    for _ in range(64):
        line = p.stdout.readline().decode("latin-1").rstrip("\n")
        if not line:
            break
        for k in prefix:
            if line.startswith(k):
                found[k] = line
    p.kill()
    p.wait()
    return found


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("cli", help="path of fonivar-cli")
    ap.add_argument("--notes", type=int, action="append", help="song sizes (default: 10k to 20M)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seconds", type=int, help="length of every song (default: as dense as 1M notes in 3 min)")
    ap.add_argument("--dir", help="folder for the songs (default: a temporary one)")
    args = ap.parse_args()
    if shutil.which("midicsv") is None:
        print("midicsv not installed (apt-get install midicsv)", file=sys.stderr)
        return 2
    sizes = args.notes or SIZES
    workdir = tempfile.mkdtemp(prefix="fonivar-dump-", dir=args.dir)
    rows = []
    ok = True
    try:
        for notes in sizes:
            path = os.path.join(workdir, "song%d.mid" % notes)
            seconds = args.seconds or max(1, round(SECONDS_PER_MILLION * notes / 1_000_000))
            messages = write_song(path, notes, seconds)
            size = os.path.getsize(path)
            facts = first_lines([args.cli, "dump", path], ["loaded", "zones"])
            ours, rc = count([args.cli, "dump", path], " data ")
            theirs, _ = count(["midicsv", path], "_c, ")
            whole = ours == theirs == messages and rc == 0
            ok = ok and whole
            print("%d notes in %d s: %d bytes; %s, %s, exit %d; channel messages: dump %d, midicsv %d, written %d%s"
                  % (notes, seconds, size, facts.get("loaded", "?"), facts.get("zones", "?"), rc, ours, theirs,
                     messages, "" if whole else "  <- NOT WHOLE"), flush=True)
            ma, mb = peak_kb([args.cli, "dump", path]), peak_kb(["midicsv", path])
            a, b = [], []
            for _ in range(args.runs):
                a.append(run([args.cli, "dump", path]))
                b.append(run(["midicsv", path]))
            rows.append((notes, size, statistics.median(a), statistics.median(b), ma, mb))
            os.unlink(path)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    print()
    print("| notes | file | dump | midicsv | ratio | dump peak RSS | midicsv peak RSS |")
    print("|---|---|---|---|---|---|---|")
    for notes, size, a, b, ma, mb in rows:
        mem = lambda kb: "?" if kb is None else "%.1f MB" % (kb / 1024)
        print("| %s | %.1f MB | %.4f s | %.4f s | %.2f | %s | %s |"
              % (f"{notes:,}", size / 1e6, a, b, a / b, mem(ma), mem(mb)))
    big = [(n, a) for n, _, a, _, _, _ in rows if n >= 100_000]
    if len(big) >= 2:
        xs = [math.log(n) for n, _ in big]
        ys = [math.log(a) for _, a in big]
        mx, my = statistics.fmean(xs), statistics.fmean(ys)
        slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
        print("log-log slope of dump's time from 100k notes up: %.3f" % slope)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
