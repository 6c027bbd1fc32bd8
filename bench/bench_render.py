#!/usr/bin/env python3
"""Render-speed benchmark: fonivar-cli render to WAV, FLAC and Ogg against
`fluidsynth -F out.wav -r 44100 SOUNDFONT song.mid` of the same song.

The song is copied alone into a temporary directory, so that no sample list
beside it is read. Each run renders the song once per format with the
built-in synthesizer (--device 1) and once with fluidsynth, in turn, after
one warm-up round; the script prints each median, the ratio of each format
to fluidsynth and the length of each WAV output.

With --dense NOTES the song is a dense one written here instead (NOTES notes
over --seconds, default 120: sixteen channels of short notes, drums on
channel 10, reverb and chorus sends), rendered to WAV on all the machine's
cores (--threads with their count, at most 16) and with --threads 1 against
fluidsynth. Besides the times and ratios it prints how many note-ons `fonivar-cli log` sent
against the song's, the largest level difference in dB of any 10 s window
of each render against fluidsynth's and of the render on all cores against
the one-thread render, and the difference of the render on all cores from
the one-thread render, in dB below the sound.

Usage: bench/bench_render.py FONIVAR_CLI [--song MID] [--soundfont SF2]
                             [--runs R] [--keep DIR]
                             [--dense NOTES [--seconds S]]
"""

import argparse
import array
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from smf_bytes import header, track  # noqa: E402

FORMATS = ("wav", "flac", "ogg")
DIVISION = 480
# Melodic programs for channels 1-9 and 11-16 (10 is the drums).
PROGRAMS = (0, 4, 1, 5, 32, 33, 48, 56, 61, 0, 65, 71, 73, 11, 24, 17)


def dense_song(notes, seconds, seed=1):
    """A format 1 song of notes notes over seconds at 120 bpm: a conductor
    track with a GS reset, then one track per channel of notes 20 to 80 ms
    long at random times, each channel with its own pan and effect sends."""
    rnd = random.Random(seed)
    per_second = 2 * DIVISION
    end = int(seconds * per_second)


    gs_reset = [0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7]
    tracks = [track([(0, [0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20]), (0, gs_reset)], end)]
    for ch in range(16):
        ev = [(0, [0xC0 | ch, PROGRAMS[ch]]), (0, [0xB0 | ch, 7, 100]), (0, [0xB0 | ch, 10, rnd.randrange(20, 108)]),
              (0, [0xB0 | ch, 91, rnd.randrange(20, 80)]), (0, [0xB0 | ch, 93, rnd.randrange(0, 40)])]
        count = notes // 16 + (1 if ch < notes % 16 else 0)
        for _ in range(count):
            t = rnd.randrange(0, end - per_second)
            length = rnd.randrange(per_second // 50, per_second // 12)
            key = rnd.choice((35, 36, 38, 40, 42, 44, 46)) if ch == 9 else rnd.randrange(36 + 2 * ch, 60 + 2 * ch)
            ev += [(t, [0x90 | ch, key, rnd.randrange(50, 110)]), (t + length, [0x80 | ch, key, 0])]
        tracks.append(track(ev, end))
    return header(1, len(tracks), DIVISION) + b"".join(tracks)


def samples_of(path):
    """The interleaved 16-bit samples of a canonical WAV file and its rate."""
    with open(path, "rb") as f:
        data = f.read()
    rate = int.from_bytes(data[24:28], "little")
    a = array.array("h")
    a.frombytes(data[44:44 + (len(data) - 44) // 2 * 2])
    return a, rate


def window_levels(samples, rate, seconds=10):
    """RMS level in dBFS of each whole window of seconds (stereo)."""
    step = 2 * rate * seconds
    levels = []
    for start in range(0, len(samples) - step + 1, step):
        energy = sum(x * x for x in samples[start:start + step])
        levels.append(10 * math.log10(energy / step / 32768.0 ** 2 + 1e-20))
    return levels


def difference_db(a, b):
    """Energy of a - b against the energy of a, in dB."""
    n = min(len(a), len(b))
    sound = sum(x * x for x in a[:n])
    diff = sum((a[i] - b[i]) ** 2 for i in range(n))
    return 10 * math.log10(diff / sound + 1e-30) if sound else float("nan")


def note_ons_sent(cli, song):
    out = subprocess.run([cli, "log", song, "--device", "1"], capture_output=True, text=True).stdout
    count = 0
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and len(parts[1]) == 2 and parts[1][0] == "9" and parts[3] != "00":
            count += 1
    return count


def dense(args):
    work = args.keep or tempfile.mkdtemp(prefix="fonivar-bench-render-")
    os.makedirs(work, exist_ok=True)
    try:
        song = os.path.join(work, "dense.mid")
        with open(song, "wb") as f:
            f.write(dense_song(args.dense, args.seconds))
        outputs = {k: os.path.join(work, k + ".wav") for k in ("cores", "one", "fluidsynth")}
        commands = {
            "cores": [args.cli, "render", song, outputs["cores"], "--device", "1", "--soundfont", args.soundfont,
                      "--threads", str(min(16, os.cpu_count() or 1))],
            "one": [args.cli, "render", song, outputs["one"], "--device", "1", "--soundfont", args.soundfont,
                    "--threads", "1"],
            "fluidsynth": ["fluidsynth", "-F", outputs["fluidsynth"], "-r", "44100", args.soundfont, song],
        }
        names = {"cores": "fonivar-cli render (all cores)", "one": "fonivar-cli render --threads 1",
                 "fluidsynth": "fluidsynth -F"}
        times = {k: [] for k in commands}
        # A song the loader could not keep whole is rendered as far as it
        # was read, with exit status 1: the count of notes sent tells.
        for run in range(args.runs + 1):
            for k, command in commands.items():
                t = timed(command, (0,) if k == "fluidsynth" else (0, 1))
                if run > 0:
                    times[k].append(t)
        peer = statistics.median(times["fluidsynth"])
        print("dense song: %d notes over %g s, SoundFont %s, %d runs each, %d cores"
              % (args.dense, args.seconds, args.soundfont, args.runs, os.cpu_count()))
        for k in commands:
            m = statistics.median(times[k])
            print("%-32s median %.3f s (min %.3f, max %.3f), %.2f s of sound, ratio to fluidsynth %.2f"
                  % (names[k], m, min(times[k]), max(times[k]), seconds_of(outputs[k]), m / peer))
        print("note-ons sent by fonivar-cli log: %d of %d" % (note_ons_sent(args.cli, song), args.dense))
        wavs = {k: samples_of(outputs[k]) for k in outputs}
        peer_levels = window_levels(*wavs["fluidsynth"])
        for k in ("cores", "one"):
            levels = window_levels(*wavs[k])
            n = min(len(levels), len(peer_levels))
            worst = max(abs(levels[i] - peer_levels[i]) for i in range(n)) if n else float("nan")
            print("%-32s level per 10 s window within %.2f dB of fluidsynth's (%d windows)" % (names[k], worst, n))
        one_levels, core_levels = window_levels(*wavs["one"]), window_levels(*wavs["cores"])
        n = min(len(one_levels), len(core_levels))
        worst = max(abs(core_levels[i] - one_levels[i]) for i in range(n)) if n else float("nan")
        print("all cores against --threads 1: level per 10 s window within %.2f dB (%d windows)" % (worst, n))
        print("all cores against --threads 1: difference %.1f dB below the sound"
              % difference_db(wavs["one"][0], wavs["cores"][0]))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def timed(command, allowed=(0,)):
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode not in allowed:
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
    parser.add_argument("--dense", type=int, metavar="NOTES", help="a dense song of NOTES notes instead")
    parser.add_argument("--seconds", type=float, default=120.0, help="the dense song's length")
    args = parser.parse_args()
    if not shutil.which("fluidsynth"):
        sys.exit("fluidsynth is not installed (apt-get install fluidsynth)")
    if args.dense:
        dense(args)
        return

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
