#!/usr/bin/env python3
"""Start-up benchmark: fonivar-cli on a tiny file against midicsv.

Writes a format 0 file of one note into a temporary directory, then runs, in
turn, `fonivar-cli dump FILE`, `fonivar-cli` alone (its usage, exit status 2)
and `midicsv FILE`, their output discarded, --runs times each after a
warm-up round, and prints each median and its ratio to midicsv. Each run is
one posix_spawn and one wait, so the figures are the programs' start-up
(dynamic loading, static initialisers) plus their tiny work.

Usage: bench/bench_startup.py FONIVAR_CLI [--runs R]
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

from smf_bytes import chunk, header, vlq


def tiny_song():
    track = (vlq(0) + b"\x90\x3C\x40" + vlq(480) + b"\x80\x3C\x40" +
             vlq(0) + b"\xFF\x2F\x00")
    return header(0, 1, 480) + chunk(b"MTrk", track)


def spawn_seconds(argv, devnull):
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                       (os.POSIX_SPAWN_DUP2, devnull, 2)])
    os.waitpid(pid, 0)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("cli", help="path of fonivar-cli")
    ap.add_argument("--runs", type=int, default=301)
    args = ap.parse_args()
    midicsv = shutil.which("midicsv")
    if midicsv is None:
        print("midicsv not installed (apt-get install midicsv)", file=sys.stderr)
        return 2
    cli = os.path.abspath(args.cli)

    workdir = tempfile.mkdtemp(prefix="fonivar-startup-")
    try:
        path = os.path.join(workdir, "tiny.mid")
        with open(path, "wb") as f:
            f.write(tiny_song())
        cases = [("fonivar-cli dump", [cli, "dump", path]),
                 ("fonivar-cli (usage)", [cli]),
                 ("midicsv", [midicsv, path])]
        times = {name: [] for name, _ in cases}
        devnull = os.open(os.devnull, os.O_WRONLY)
        for _, argv in cases:
            spawn_seconds(argv, devnull)
        for _ in range(args.runs):
            for name, argv in cases:
                times[name].append(spawn_seconds(argv, devnull))
        os.close(devnull)
        peer = statistics.median(times["midicsv"])
        for name, _ in cases:
            t = times[name]
            m = statistics.median(t)
            print("%-20s median %.2f ms over %d runs (min %.2f), ratio to midicsv %.2f"
                  % (name + ":", m * 1e3, len(t), min(t) * 1e3, m / peer))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
