#!/usr/bin/env python3
"""Dense songs in real time: how punctually `fonivar-cli play --device 1
--trace T` (the built-in synthesizer) sends a song of many notes a second and
a tick of many notes at once, against the same player on a sparse song in
the same run.

Three songs of S seconds, one track, 1 ms a tick (division 500, 500,000 us a
quarter), the notes spread over the 16 channels:

  dense   RATE notes a second: every tick RATE/1000 note-ons and as many
          note-offs (each note held HOLD ms)
  sparse  the peer: 50 notes a second, one every 20 ms
  burst   the sparse song with, at 2 s, one tick of BURST note-ons (their
          note-offs at one tick 500 ms later); the sparse notes go on around
          them, the next one NEXT ms after each burst

From each trace, the send error SENT - DUE of every line with a due time (p50,
p99, max, least) and the drift: the slope of the error against the due time
(least squares), as microseconds over the whole song. For the burst song, for
each of its two bursts: how long the burst took to send (its last send less
its first), how late its last message went, and how late the tick after it
went (its due time is NEXT ms after the burst's). The sparse song's figures
are the peer: the same player, machine and sound server, with little to send.

All on a private PulseAudio server (bench/pulse_server.py), optionally with
every core busy (one busy-loop process per core, at normal priority).

Usage: bench/bench_dense.py FONIVAR_CLI [--seconds S] [--rate N] [--burst N]
                            [--next MS] [--runs R] [--busy] [--polyphony N]
                            [--keep DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bench_realtime import Busy, errors, percentile  # noqa: E402
from pulse_server import PulseServer  # noqa: E402
from smf_bytes import chunk, header, vlq  # noqa: E402

DIVISION = 500  # with 500,000 us a quarter: 1 ms a tick
HOLD = 20       # ms each note of the dense song is held
PROGRAMS = (0, 4, 1, 5, 32, 33, 48, 56, 61, 0, 65, 71, 73, 11, 24, 17)


def song(events, end):
    """A format 0 song of (tick, bytes) events, ending at tick end."""
    events.sort(key=lambda e: e[0])  # stable: note-offs before note-ons of a tick
    body = bytearray(vlq(0) + b"\xff\x51\x03\x07\xa1\x20")  # 500,000 us a quarter
    for ch in range(16):
        body += vlq(0) + bytes([0xC0 | ch, PROGRAMS[ch]])
    last = 0
    for t, data in events:
        body += vlq(t - last) + bytes(data)
        last = t
    body += vlq(max(0, end - last)) + b"\xff\x2f\x00"
    return header(0, 1, DIVISION) + chunk(b"MTrk", bytes(body))


def nota(k):
    """Channel and key of the k-th note: every channel, a spread of keys."""
    ch = k % 16
    return ch, 36 + (k * 7) % 48


def dense_song(seconds, rate):
    per_tick = max(1, rate // 1000)
    ev, k = [], 0
    for t in range(0, int(seconds * 1000)):
        for _ in range(per_tick):
            ch, key = nota(k)
            k += 1
            ev += [(t, [0x90 | ch, key, 80]), (t + HOLD, [0x80 | ch, key, 0])]
    return song(ev, int(seconds * 1000) + HOLD + 10)


def sparse_events(seconds, free=()):
    """A note every 20 ms, held 10 ms, but for those that would sound within
    one of the (start, end) tick ranges of free."""
    ev = []
    for k, t in enumerate(range(0, int(seconds * 1000), 20)):
        if any(a - 10 <= t <= b for a, b in free):
            continue
        ch, key = nota(k)
        ev += [(t, [0x90 | ch, key, 80]), (t + 10, [0x80 | ch, key, 0])]
    return ev


def burst_song(seconds, burst, after):
    """The sparse song, the bursts at 2,005 and 2,505 ms (the sparse notes
    leave them and the tick after each free), and a hi-hat at NEXT ms after
    each. The note-offs are note-ons of velocity 0, to be told from the
    sparse song's."""
    on, off = 2000 + 5, 2500 + 5
    ev = sparse_events(seconds, ((on, on + after + 5), (off, off + after + 5)))
    for k in range(burst):
        ch, key = nota(k)
        ev += [(on, [0x90 | ch, key, 60]), (off, [0x90 | ch, key, 0])]
    for t in (on + after, off + after):
        ev += [(t, [0x99, 42, 100]), (t + 5, [0x89, 42, 0])]
    return song(ev, int(seconds * 1000)), (on, off)


def trace_lines(trace):
    """(due, sent, what) of every line with a due time, due and sent in us."""
    out = []
    with open(trace) as f:
        for line in f:
            due, sent, what = line.rstrip("\n").split("\t", 2)
            if due != "-":
                out.append((int(due), int(sent), what))
    return out


def drift(lines):
    """Slope of the send error against the due time, in us over the span of
    the due times."""
    n = len(lines)
    if n < 2:
        return float("nan")
    mx = sum(d for d, _, _ in lines) / n
    my = sum(s - d for d, s, _ in lines) / n
    sxx = sum((d - mx) ** 2 for d, _, _ in lines)
    if sxx == 0:
        return float("nan")
    sxy = sum((d - mx) * (s - d - my) for d, s, _ in lines)
    return sxy / sxx * (max(d for d, _, _ in lines) - min(d for d, _, _ in lines))


def burst_figures(lines):
    """For each burst, note-ons then note-offs: (sends, span, last lateness,
    next tick's lateness), in us. The bursts' messages are told by their
    bytes (note-ons of velocity 60, note-offs as note-ons of velocity 0), the
    tick after each by its hi-hat (99 2a 64)."""
    out = []
    nexts = [s - d for d, s, w in lines if w == "99 2a 64"]
    for k, mine in enumerate((lambda w: w[0] == "9" and w.endswith(" 3c"),
                              lambda w: w[0] == "9" and w.endswith(" 00"))):
        burst = [(d, s) for d, s, w in lines if mine(w)]
        if not burst:
            out.append(None)
            continue
        first, last = min(s for _, s in burst), max(s for _, s in burst)
        late = max(s - d for d, s in burst)
        out.append((len(burst), last - first, late, nexts[k] if k < len(nexts) else float("nan")))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rate", type=int, default=5000, help="notes a second of the dense song")
    parser.add_argument("--burst", type=int, default=10000, help="notes of the burst's tick")
    parser.add_argument("--next", type=int, default=5, help="ms from a burst to the tick after it")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--busy", action="store_true", help="every core busy during the runs")
    parser.add_argument("--polyphony", type=int, default=0, help="--polyphony of play (0: its default)")
    parser.add_argument("--keep", help="leave the songs and the traces in this directory")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)

    work = args.keep or tempfile.mkdtemp(prefix="fonivar-bench-dense-")
    os.makedirs(work, exist_ok=True)
    try:
        songs = {}
        songs["sparse"] = song(sparse_events(args.seconds), int(args.seconds * 1000))
        songs["dense"] = dense_song(args.seconds, args.rate)
        songs["burst"], bursts = burst_song(args.seconds, args.burst, args.next)
        paths = {}
        for name, data in songs.items():
            paths[name] = os.path.join(work, name + ".mid")
            with open(paths[name], "wb") as f:
                f.write(data)
        print("%.0f s songs: dense %d notes/s, burst %d notes at one tick (next tick %d ms later), "
              "sparse 50 notes/s; %d cores%s"
              % (args.seconds, args.rate, args.burst, args.next, os.cpu_count(), ", busy" if args.busy else ""))
        with PulseServer() as server:
            env = server.client_env()
            for r in range(args.runs):
                for name in ("sparse", "dense", "burst"):
                    trace = os.path.join(work, "%s-%d.tsv" % (name, r))
                    cmd = [cli, "play", paths[name], "--device", "1", "--trace", trace]
                    if args.polyphony:
                        cmd += ["--polyphony", str(args.polyphony)]
                    if args.busy:
                        with Busy():
                            rc = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL,
                                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
                    else:
                        rc = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
                    if rc != 0:
                        sys.exit("failed (%d): %s" % (rc, " ".join(cmd)))
                    lines = trace_lines(trace)
                    e = errors(trace)
                    print("run %d %-6s send error us: p50 %d p99 %d max %d least %d (%d sends); "
                          "drift %+.0f us over the song"
                          % (r, name, percentile(e, 50), percentile(e, 99), e[-1], e[0], len(e), drift(lines)),
                          flush=True)
                    if name == "burst":
                        for what, tick, fig in zip(("note-ons", "note-offs"), bursts, burst_figures(lines)):
                            n, span, last, nxt = fig
                            print("run %d burst  %d %s at %d ms: sent in %d us, the last %d us after its due "
                                  "time; the tick %d ms later sent %d us late"
                                  % (r, n, what, tick, span, last, args.next, nxt), flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
