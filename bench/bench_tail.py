#!/usr/bin/env python3
"""Song endings: fonivar-cli render against FluidSynth's own file render.

For each MIDI file, renders it with `fonivar-cli render FILE OUT.wav
--device 1` and with `fluidsynth -F OUT.wav -r 44100 SF2 FILE`, takes the
time of the performance's stop from `fonivar-cli log FILE` (its last line),
and measures with sox the RMS level of both renders over the 300 ms after
that stop. Prints one line per file and the median, least and greatest
difference fonivar - FluidSynth in dB. FluidSynth dithers its file render, so
its silence reads -90 to -94 dBFS: levels below -90 dBFS count as -90.

Usage: bench/bench_tail.py FONIVAR_CLI [--soundfont SF2] [--window S] MIDI...
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

FLOOR_DB = -90.0


def stop_seconds(cli, song):
    out = subprocess.run([cli, "log", song], capture_output=True, text=True).stdout.split("\n")
    lines = [l for l in out if l.strip()]
    if not lines:
        return None
    return int(lines[-1].split()[0]) / 1000.0


def rms_db(wav, start, length):
    r = subprocess.run(["sox", wav, "-n", "trim", str(start), str(length), "stats"],
                       capture_output=True, text=True)
    for line in r.stderr.split("\n"):
        if line.startswith("RMS lev dB"):
            value = line.split()[3]
            return FLOOR_DB if value == "-inf" else max(FLOOR_DB, float(value))
    return FLOOR_DB  # the window lies beyond the file's end


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("songs", nargs="+")
    ap.add_argument("--soundfont", default="/usr/share/sounds/sf2/default-GM.sf2")
    ap.add_argument("--window", type=float, default=0.3)
    a = ap.parse_args()
    for tool in ("fluidsynth", "sox"):
        if not shutil.which(tool):
            sys.exit(f"bench_tail: {tool} is needed (apt-get install fluidsynth sox)")
    differences = []
    with tempfile.TemporaryDirectory() as tmp:
        mine, theirs = os.path.join(tmp, "fonivar.wav"), os.path.join(tmp, "fluidsynth.wav")
        print(f"{'file':40} {'stop s':>8} {'fonivar':>9} {'fluid':>9} {'diff':>7}")
        for song in a.songs:
            stop = stop_seconds(a.cli, song)
            if stop is None:
                continue
            subprocess.run([a.cli, "render", song, mine, "--device", "1"], capture_output=True)
            subprocess.run(["fluidsynth", "-q", "-F", theirs, "-r", "44100", a.soundfont, song],
                           capture_output=True)
            m, t = rms_db(mine, stop, a.window), rms_db(theirs, stop, a.window)
            differences.append(m - t)
            print(f"{os.path.basename(song)[:40]:40} {stop:8.2f} {m:9.1f} {t:9.1f} {m - t:7.1f}")
    if differences:
        print(f"fonivar - FluidSynth over {a.window * 1000:.0f} ms after the stop: median "
              f"{statistics.median(differences):.1f} dB, least {min(differences):.1f} dB, "
              f"greatest {max(differences):.1f} dB ({len(differences)} files)")


if __name__ == "__main__":
    main()
