#!/usr/bin/env python3
"""Render-speed benchmark: fonivar-cli render to WAV, FLAC and Ogg against
`fluidsynth -F out.wav -r 44100 SOUNDFONT song.mid` of the same song.

The song is copied alone into a temporary directory, so that no sample list
beside it is read. Each run renders the song once per format with the
built-in synthesizer (--device 1) and once with fluidsynth, in turn, after
one warm-up round; the script prints each median, the ratio of each format
to fluidsynth and the length of each WAV output.

Usage: bench/bench_render.py FONIVAR_CLI [--song MID] [--soundfont SF2]
                             [--runs R] [--keep DIR]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FORMATS = ("wav", "flac", "ogg")


def timed(command):
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("failed (%d): %s" % (result.returncode, " ".join(command)))
    return elapsed


def seconds_of(path):
    """The length of a canonical 16-bit WAV file, from its header."""
    with open(path, "rb") as f:
        header = f.read(44)
    rate = int.from_bytes(header[24:28], "little")
    align = int.from_bytes(header[32:34], "little")
    return (os.path.getsize(path) - 44) / (rate * align)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("--song", default=os.path.join(HERE, "..", "demo", "demo.mid"))
    parser.add_argument("--soundfont", default="/usr/share/sounds/sf2/FluidR3_GM.sf2")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keep", help="leave the outputs in this directory")
    args = parser.parse_args()
    if not shutil.which("fluidsynth"):
        sys.exit("fluidsynth is not installed (apt-get install fluidsynth)")

    work = args.keep or tempfile.mkdtemp(prefix="fonivar-bench-render-")
    os.makedirs(work, exist_ok=True)
    try:
        song = os.path.join(work, "song.mid")
        shutil.copyfile(args.song, song)
        outputs = {f: os.path.join(work, "out." + f) for f in FORMATS}
        outputs["fluidsynth"] = os.path.join(work, "fluidsynth.wav")
        commands = {f: [args.cli, "render", song, outputs[f], "--device", "1", "--soundfont", args.soundfont]
                    for f in FORMATS}
        commands["fluidsynth"] = ["fluidsynth", "-F", outputs["fluidsynth"], "-r", "44100", args.soundfont, song]
        times = {k: [] for k in commands}
        for run in range(args.runs + 1):
            for k, command in commands.items():
                t = timed(command)
                if run > 0:
                    times[k].append(t)
        peer = statistics.median(times["fluidsynth"])
        print("song %s, SoundFont %s, %d runs each" % (args.song, args.soundfont, args.runs))
        for k in commands:
            m = statistics.median(times[k])
            name = "fonivar-cli render ." + k if k in FORMATS else "fluidsynth -F .wav"
            length = " (%.2f s of sound)" % seconds_of(outputs[k]) if outputs[k].endswith(".wav") else ""
            print("%-26s median %.3f s (min %.3f, max %.3f)%s, ratio to fluidsynth %.2f"
                  % (name, m, min(times[k]), max(times[k]), length, m / peer))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
