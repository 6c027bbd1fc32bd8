#!/usr/bin/env python3
"""Load-time benchmark: fonivar-cli dump against midicsv on one large file.

Generates a format 1 file with 16 tracks (one per channel) holding at least
--messages channel messages, then times `fonivar-cli dump FILE > /dev/null`
and `midicsv FILE > /dev/null` alternately, --runs times each after one
warm-up run, and prints both medians and their ratio.

Usage: bench/bench_load.py FONIVAR_CLI [--messages N] [--runs R] [--keep DIR]
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

from smf_bytes import timed, vlq

TRACKS = 16
DIVISION = 480




def track_chunk(channel, messages):
    """A track of exactly `messages` channel messages on `channel`.

    Notes of varying length with running status (note-off as note-on with
    velocity 0 on even channels, as 0x8n on odd ones), a controller or a
    pitch bend between notes, a track name, and tempo changes on channel 0.
    """
    body = bytearray()
    body += vlq(0) + b"\xFF\x03" + vlq(8) + b"Track %02d" % channel
    if channel == 0:
        body += vlq(0) + b"\xFF\x51\x03" + (500000).to_bytes(3, "big")
    body += vlq(0) + bytes([0xC0 | channel, (channel * 8) % 128])
    count = 1
    seed = 12345 + channel
    step = 0
    while count < messages:
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        key = 36 + (seed >> 8) % 48
        vel = 40 + (seed >> 16) % 80
        length = (1 + (seed >> 4) % 4) * DIVISION // 4
        body += vlq(DIVISION // 8) + bytes([0x90 | channel, key, vel])
        count += 1
        if count < messages and step % 3 == 0:
            if step % 2:
                body += vlq(0) + bytes([0xB0 | channel, 11, vel])
            else:
                bend = (seed >> 3) % 16384
                body += vlq(0) + bytes([0xE0 | channel, bend & 0x7F, bend >> 7])
            count += 1
        if count < messages:
            off = 0x80 | channel if channel % 2 else 0x90 | channel
            body += vlq(length) + bytes([off, key, 64 if channel % 2 else 0])
            count += 1
        if channel == 0 and step % 500 == 499:
            tempo = 400000 + (seed >> 5) % 200000
            body += vlq(0) + b"\xFF\x51\x03" + tempo.to_bytes(3, "big")
        step += 1
    body += vlq(DIVISION) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def write_file(path, messages):
    per_track = -(-messages // TRACKS)
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, TRACKS, DIVISION))
        for channel in range(TRACKS):
            f.write(track_chunk(channel, per_track))
    return per_track * TRACKS




def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("cli", help="path of fonivar-cli")
    ap.add_argument("--messages", type=int, default=200000)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--keep", help="write the file into DIR and keep it")
    args = ap.parse_args()
    if shutil.which("midicsv") is None:
        print("midicsv not installed (apt-get install midicsv)", file=sys.stderr)
        return 2

    workdir = args.keep or tempfile.mkdtemp(prefix="fonivar-bench-")
    os.makedirs(workdir, exist_ok=True)
    path = os.path.join(workdir, "bench.mid")
    try:
        total = write_file(path, args.messages)
        print("file: %s, %d tracks, %d channel messages, %d bytes"
              % (path, TRACKS, total, os.path.getsize(path)))

        # One untimed run shows what was loaded; it also warms the caches.
        out = subprocess.run([args.cli, "dump", path], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        lines = out.stdout.decode("latin-1").splitlines()
        status = next((l for l in lines if l.startswith("loaded")), "no status line")
        zones = next((l for l in lines if l.startswith("zones")), "zones ?")
        stored = sum(1 for l in lines if " data " in l)
        print("fonivar-cli: %s, %s, %d channel messages stored, exit %d"
              % (status, zones, stored, out.returncode))
        for box in out.stderr.decode("utf-8", "replace").splitlines()[:5]:
            print("  stderr: %s" % box)
        timed(["midicsv", path])

        ours, theirs = [], []
        for _ in range(args.runs):
            ours.append(timed([args.cli, "dump", path])[0])
            theirs.append(timed(["midicsv", path])[0])
        a, b = statistics.median(ours), statistics.median(theirs)
        print("fonivar-cli dump: median %.4f s over %d runs (min %.4f, max %.4f)"
              % (a, args.runs, min(ours), max(ours)))
        print("midicsv:          median %.4f s over %d runs (min %.4f, max %.4f)"
              % (b, args.runs, min(theirs), max(theirs)))
        print("ratio fonivar-cli / midicsv: %.2f" % (a / b))
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
