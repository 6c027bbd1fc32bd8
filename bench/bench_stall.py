#!/usr/bin/env python3
"""A long stall of the sound server mid-song, from outside: `fonivar-cli play`
on a private PulseAudio server (pulse_server.py) that is stopped with SIGSTOP
3 s into the song for STALL seconds, then continued.

    bench/bench_stall.py FONIVAR_CLI [--device K] [--stall S] [--mode stop|resume]
        [--song clicks|dense|voices] [--recorder] [--sigint-after S]

--mode stop: SIGINT S seconds (--sigint-after, 2) into the stall; prints how
  long `play` took to end, and whether it ended before the server went on.
--mode resume: SIGINT 7 s after the server goes on; prints, from the trace
  (placed on the monotonic clock by --trace-start), the notes sent
  during the stall and after it, how long after the resume the first one
  went, and the largest gap between notes sent. With --recorder
  (play --midi-log; device 1 is then the recorder) it also prints the
  largest gap between note-ons on the recorder's own clock.
Songs: clicks (120 notes 250 ms apart), dense (a note on or off every half
millisecond, 40 s), voices (bench_realtime.py's dense song, 40 s).
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pulse_server import PulseServer  # noqa: E402
from bench_e2e import click_track, read_trace  # noqa: E402
from smf_bytes import chunk, header, vlq  # noqa: E402

START = 3.0   # seconds into the song when the server is stopped
AFTER = 7.0   # seconds of song after the resume


def dense_song(seconds):
    """A note on or off every half millisecond, on the 16 channels in turn."""
    body = b"\x00\xff\x51\x03\x07\xa1\x20"
    for i in range(int(seconds * 2000)):
        c = (i // 2) % 16
        on = i % 2 == 0
        body += vlq(1) + bytes([(0x90 if on else 0x80) | c, 60 + c, 64 if on else 0])
    return header(0, 1, 1000) + chunk(b"MTrk", body + b"\x00\xff\x2f\x00")


def song_bytes(kind):
    if kind == "dense":
        return dense_song(40)
    if kind == "voices":
        from bench_realtime import dense_song as voices_song
        return voices_song(40)[0]
    return click_track(120, 250)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("--device", default="1")
    ap.add_argument("--stall", type=float, default=15.0)
    ap.add_argument("--mode", choices=["stop", "resume"], default="resume")
    ap.add_argument("--song", choices=["clicks", "dense", "voices"], default="clicks")
    ap.add_argument("--recorder", action="store_true")
    ap.add_argument("--sigint-after", type=float, default=2.0)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="fonivar-stall-")
    song = os.path.join(work, "song.mid")
    with open(song, "wb") as f:
        f.write(song_bytes(args.song))
    trace, start, log = (os.path.join(work, n) for n in ("trace.tsv", "start.txt", "midi.log"))
    with PulseServer() as server:
        env = server.client_env()
        cmd = [args.cli, "play", song, "--device", args.device, "--trace", trace, "--trace-start", start]
        if args.recorder:
            cmd += ["--midi-log", log]
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(START)
        os.kill(server.proc.pid, signal.SIGSTOP)
        stopped = time.monotonic()
        try:
            if args.mode == "stop":
                time.sleep(args.sigint_after)
                proc.send_signal(signal.SIGINT)
                sent = time.monotonic()
                while proc.poll() is None and time.monotonic() < stopped + args.stall:
                    time.sleep(0.01)
                during = proc.poll() is not None
                os.kill(server.proc.pid, signal.SIGCONT)
                proc.wait(30)
                print(f"device {args.device}, {args.song}: SIGINT {args.sigint_after:g} s into a {args.stall:g} s "
                      f"stall: ended after {time.monotonic() - sent:.2f} s "
                      f"({'during' if during else 'after'} the stall), exit {proc.returncode}")
                return 0
            time.sleep(args.stall)
            os.kill(server.proc.pid, signal.SIGCONT)
            resumed = time.monotonic()
            time.sleep(AFTER)
            proc.send_signal(signal.SIGINT)
            proc.wait(30)
        finally:
            try:
                os.kill(server.proc.pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
    with open(start) as f:
        zero = int(f.read()) / 1e6
    notes = [zero + us / 1e6 for us in read_trace(trace)]
    during = [t for t in notes if stopped < t < resumed]
    after = [t for t in notes if t > resumed]
    gaps = [b - a for a, b in zip(notes, notes[1:])]
    first = f"{after[0] - resumed:.3f} s" if after else "none"
    print(f"device {args.device}, {args.song}, stall {args.stall:g} s: notes sent {len(notes)}, "
          f"{len(during)} during the stall, {len(after)} in the {AFTER:g} s after it; first after the "
          f"resume: {first}; largest gap between notes sent {max(gaps):.3f} s")
    if args.recorder:
        with open(log) as f:
            ms = [int(p[0]) for p in (line.split() for line in f) if p[1].startswith("9") and p[3] != "00"]
        rec = [b - a for a, b in zip(ms, ms[1:])]
        print(f"recorder: {len(ms)} note-ons, largest gap {max(rec)} ms on its clock")
    return 0


if __name__ == "__main__":
    sys.exit(main())
