#!/usr/bin/env python3
"""Real-time benchmark: how punctually `fonivar-cli play --trace` hands each
message or tone to its output, and the processor time it uses, against
FluidSynth's own command-line player on the same song and SoundFont.

A dense song is written first (16 channels, chords, drums, sustain pedal,
continuous pitch bends and tempo changes). Then, on an idle machine and with
every core busy (one busy-loop process per core, at normal priority, for the
length of the run):

  fonivar-cli play SONG --device 1 --trace T   the built-in synthesizer
  fonivar-cli play SONG --device 0 --trace T   the PC speaker
  fluidsynth -ni -a pulseaudio SF SONG         the peer, fonivar's default
                                               SoundFont (devices --soundfonts)

each on a private PulseAudio server (bench/pulse_server.py) through SDL's
pulseaudio driver. From each trace: the send error SENT - DUE of every line
with a due time, as p50, p99 and max (and the least, negative when sent
early), in microseconds. For each program: user + system processor time of
the child (os.wait4) per second of music, and its ratio to fluidsynth's in
the same condition. As the floor the machine sets, the same statistics of a
plain sleeper: a process at the lowest real-time priority (chrt -f 1, when
allowed) that sleeps to each millisecond boundary in turn and measures how
late it wakes.

Usage: bench/bench_realtime.py FONIVAR_CLI [--seconds S] [--runs R]
                               [--only idle|busy] [--keep DIR]
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from pulse_server import PulseServer  # noqa: E402
from smf_bytes import header, track  # noqa: E402

DIVISION = 480
# Instruments whose sound ends soon after the note does (no pads or effects,
# whose releases would keep a player rendering long after the music).
PROGRAMS = (0, 4, 1, 5, 32, 33, 48, 56, 61, 0, 65, 71, 73, 11, 24, 17)


def dense_song(seconds, seed=1):
    """A format 1 song of about seconds: a tempo track and one track per
    channel, every channel busy."""
    rnd = random.Random(seed)
    tempos = []  # (tick, microseconds per quarter)
    tick, us = 0, 0.0
    bar = 4 * DIVISION
    while us < seconds * 1e6:
        tempo = rnd.choice((480000, 500000, 520000, 545455))
        tempos.append((tick, tempo))
        tick += 2 * bar
        us += 2 * 4 * tempo
    end = tick


    tracks = [track([(t, [0xFF, 0x51, 0x03, v >> 16, (v >> 8) & 0xFF, v & 0xFF]) for t, v in tempos], end)]
    for ch in range(16):
        ev = [(0, [0xC0 | ch, PROGRAMS[ch]]), (0, [0xB0 | ch, 7, 90]),
              (0, [0xB0 | ch, 10, rnd.randrange(20, 108)])]
        if ch == 9:
            for t in range(0, end, DIVISION // 4):
                for key in rnd.sample((35, 36, 38, 40, 42, 44), rnd.randrange(1, 3)):
                    ev += [(t, [0x99, key, rnd.randrange(60, 120)]), (t + 30, [0x89, key, 0])]
            tracks.append(track(ev, end))
            continue
        t = rnd.randrange(0, DIVISION)
        while t < end - DIVISION:
            chord = rnd.sample(range(36 + 2 * ch, 60 + 2 * ch), rnd.choice((1, 1, 2, 3)))
            length = rnd.randrange(DIVISION // 8, DIVISION)
            for key in chord:
                ev += [(t, [0x90 | ch, key, rnd.randrange(50, 110)]), (t + length, [0x80 | ch, key, 0])]
            t += length + rnd.randrange(0, DIVISION // 4)
        if ch < 4:  # the sustain pedal, down for most of each bar
            for b in range(0, end - bar, bar):
                ev += [(b + 10, [0xB0 | ch, 64, 127]), (b + bar - 40, [0xB0 | ch, 64, 0])]
        if ch in (4, 5):  # a slow vibrato of pitch bends, one every 10 ticks
            for k, b in enumerate(range(0, end, 10)):
                v = 8192 + int(1500 * (((k % 40) - 20) / 20.0))
                ev.append((b, [0xE0 | ch, v & 0x7F, v >> 7]))
        tracks.append(track(ev, end))
    return header(1, len(tracks), DIVISION) + b"".join(tracks), us / 1e6


def default_soundfont(cli):
    out = subprocess.run([cli, "devices", "--soundfonts"], capture_output=True, text=True).stdout
    m = re.search(r"SoundFont: (.+)", out)
    if not m:
        sys.exit("fonivar-cli devices --soundfonts names no SoundFont:\n" + out)
    return m.group(1).strip()


class Busy:
    """One busy-loop process per core, at normal priority."""

    def __enter__(self):
        self.procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                      for _ in range(os.cpu_count() or 1)]
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.kill()
        for p in self.procs:
            p.wait()


def run(cmd, env):
    """Runs cmd to its end: (processor seconds of user + system, wall
    seconds, exit status)."""
    start = time.monotonic()
    p = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_utime + usage.ru_stime, time.monotonic() - start, p.returncode


SLEEPER = r"""
import sys, time
late, t = [], time.monotonic_ns()
for _ in range(int(sys.argv[1])):
    t += 1000000
    time.sleep(max(0, (t - time.monotonic_ns()) / 1e9))
    late.append((time.monotonic_ns() - t) // 1000)
print(" ".join(map(str, late)))
"""


def floor(seconds):
    """How late a plain sleeper at the lowest real-time priority wakes, in us,
    sorted; at normal priority where that is refused."""
    cmd = [sys.executable, "-c", SLEEPER, str(int(seconds * 1000))]
    if shutil.which("chrt") and subprocess.run(["chrt", "-f", "1", "true"], capture_output=True).returncode == 0:
        cmd = ["chrt", "-f", "1"] + cmd
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    return sorted(int(x) for x in out.split())


def errors(trace):
    """SENT - DUE of every line of the trace that has a due time, in us."""
    out = []
    with open(trace) as f:
        for line in f:
            due, sent, _ = line.rstrip("\n").split("\t", 2)
            if due != "-":
                out.append(int(sent) - int(due))
    return sorted(out)


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    k = min(len(sorted_values) - 1, max(0, int(round(p / 100.0 * len(sorted_values) + 0.5)) - 1))
    return sorted_values[k]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--runs", type=int, default=1, help="runs of each program in each condition")
    parser.add_argument("--only", choices=("idle", "busy"))
    parser.add_argument("--floor", type=float, default=20, help="seconds of the sleeper (0: none)")
    parser.add_argument("--keep", help="leave the song and the traces in this directory")
    args = parser.parse_args()
    if not shutil.which("fluidsynth"):
        sys.exit("fluidsynth is not installed (apt-get install fluidsynth)")
    cli = os.path.abspath(args.cli)
    soundfont = default_soundfont(cli)

    work = args.keep or tempfile.mkdtemp(prefix="fonivar-bench-realtime-")
    os.makedirs(work, exist_ok=True)
    try:
        song = os.path.join(work, "dense.mid")
        data, music = dense_song(args.seconds)
        with open(song, "wb") as f:
            f.write(data)
        print("song: %.1f s, 16 channels, %d bytes; SoundFont %s (%s); %d cores"
              % (music, len(data), soundfont, os.path.realpath(soundfont), os.cpu_count()))
        programs = [("synth", [cli, "play", song, "--device", "1"]),
                    ("speaker", [cli, "play", song, "--device", "0"]),
                    ("fluidsynth", ["fluidsynth", "-ni", "-a", "pulseaudio", soundfont, song])]
        conditions = [args.only] if args.only else ["idle", "busy"]
        with PulseServer() as server:
            env = server.client_env()
            for condition in conditions:
                cpu = {}
                for name, cmd in programs:
                    for r in range(args.runs):
                        trace = os.path.join(work, "%s-%s-%d.tsv" % (condition, name, r))
                        full = cmd + (["--trace", trace] if name != "fluidsynth" else [])
                        if condition == "busy":
                            with Busy():
                                used, wall, rc = run(full, env)
                        else:
                            used, wall, rc = run(full, env)
                        if rc != 0:
                            sys.exit("failed (%d): %s" % (rc, " ".join(full)))
                        cpu.setdefault(name, []).append(used / music)
                        line = "%-5s %-10s cpu %6.2f%% of a core (%.2f s in %.1f s)" % (
                            condition, name, 100 * used / music, used, wall)
                        if name != "fluidsynth":
                            e = errors(trace)
                            line += "; send error us: p50 %d p99 %d max %d least %d (%d sends)" % (
                                percentile(e, 50), percentile(e, 99), e[-1], e[0], len(e))
                        print(line, flush=True)
                if args.floor > 0:
                    if condition == "busy":
                        with Busy():
                            e = floor(args.floor)
                    else:
                        e = floor(args.floor)
                    print("%-5s %-10s wake-up lateness us: p50 %d p99 %d max %d (%d wake-ups)"
                          % (condition, "sleeper", percentile(e, 50), percentile(e, 99), e[-1], len(e)), flush=True)
                peer = min(cpu["fluidsynth"])
                for name in ("synth", "speaker"):
                    print("%-5s %-10s cpu ratio to fluidsynth %.2f" % (condition, name, min(cpu[name]) / peer))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
