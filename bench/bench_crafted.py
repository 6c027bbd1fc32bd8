#!/usr/bin/env python3
"""Load-time benchmark on crafted files: fonivar-cli dump against midicsv.

Three files that stress the loader's worst cases:
  one_tick   N alternating note-off/note-on messages at a single tick
  tracks     T named tracks that all meet at the same ticks
  long_len   a meta event whose length has its top bit set, then M bytes

Each is timed as `fonivar-cli dump FILE > /dev/null` and `midicsv FILE >
/dev/null`, alternately, --runs times after one warm-up; the medians and their
ratio are printed, one line per file.

Usage: bench/bench_crafted.py FONIVAR_CLI [--runs R] [--keep DIR]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from smf_bytes import chunk, header, timed






def one_tick(messages):
    body = bytearray()
    for i in range(messages // 2):
        key = 36 + i % 48
        body += b"\x00\x80" + bytes([key, 0])
        body += b"\x00\x90" + bytes([key, 64])
    body += b"\x00\xff\x2f\x00"
    return header(0, 1, 480) + chunk(b"MTrk", bytes(body))


def many_tracks(tracks):
    out = bytearray(header(1, tracks, 480))
    for t in range(tracks):
        ch = t % 16
        name = b"T%05d" % t
        body = b"\x00\xff\x03" + bytes([len(name)]) + name
        body += bytes([0x00, 0xC0 | ch, t % 128, 0x00, 0x90 | ch, 60, 100, 0x60, 0x80 | ch, 60, 0, 0x00, 0xFF, 0x2F, 0x00])
        out += chunk(b"MTrk", body)
    return bytes(out)


def long_length(tail):
    # A text meta event whose five-byte length reads as 0x80000000, then tail
    # bytes up to the end of the file (the track claims to hold them all).
    body = b"\x00\xff\x01" + b"\x88\x80\x80\x80\x00" + b"a" * tail
    return header(0, 1, 480) + chunk(b"MTrk", body)




def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--messages", type=int, default=200000)
    ap.add_argument("--tracks", type=int, default=32767)
    ap.add_argument("--tail", type=int, default=4 * 1024 * 1024)
    ap.add_argument("--keep")
    args = ap.parse_args(argv)
    if not shutil.which("midicsv"):
        print("midicsv not found (Debian package midicsv)", file=sys.stderr)
        return 2
    folder = args.keep or tempfile.mkdtemp(prefix="fonivar-crafted-")
    os.makedirs(folder, exist_ok=True)
    files = {
        "one_tick": one_tick(args.messages),
        "tracks": many_tracks(args.tracks),
        "long_len": long_length(args.tail),
    }
    for name, data in files.items():
        path = os.path.join(folder, name + ".mid")
        with open(path, "wb") as f:
            f.write(data)
        ours, peer = [], []
        timed([args.cli, "dump", path])[0]
        timed(["midicsv", path])[0]
        for _ in range(args.runs):
            ours.append(timed([args.cli, "dump", path])[0])
            peer.append(timed(["midicsv", path])[0])
        a, b = statistics.median(ours), statistics.median(peer)
        print("%-9s fonivar %.3f s  midicsv %.3f s  ratio %.2f" % (name, a, b, a / b))
    if not args.keep:
        shutil.rmtree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
