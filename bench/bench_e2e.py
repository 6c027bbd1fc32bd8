#!/usr/bin/env python3
"""Timing end to end, through a real sound server: what was sent, and when it
was heard.

Starts a private PulseAudio server (bench/pulse_server.py: a pipe sink timed
by the system clock, recorded from its FIFO), plays a click track with
`fonivar-cli play` through SDL's PulseAudio driver, and aligns the recording
against `fonivar-cli render` of the same song on the same output. The click
track is N woodblock notes (program 116, key 76) SPACING ms apart.

For each output (1: the built-in synthesizer, 0: the PC speaker) and each
scenario it reports:
  heard      notes heard / notes played
  latency    from the note-on's send time (from --trace, aligned to the
             monotonic clock with --trace-start) to its sound: median
             and max, in ms. The sound's start is its onset in the recording
             less the onset's own offset in the render.
  jitter     each note's delay against the render, less the run's trend
             (a straight line): p50 and p99 of the absolute deviation, ms
  drift      the trend's change from the first note to the last, ms, and
             the same rate over 5 minutes
             (with a stall, each side of it has its own trend; the larger
             drift is shown)
  Onsets are placed at the sink's own pace (its frames, as a listener
  hears them), and across a stall by the monotonic clock.
  spacing    the smallest and largest interval between consecutive onsets,
             as a fraction of SPACING
Scenarios:
  steady     the sink runs throughout
  stall      the sink is suspended for STALL s at the middle of the song
             (`pactl suspend-sink`), then resumed
  cold       the song starts on a suspended sink, resumed COLD s later

With --window FONIVAR, every run of `fonivar-cli play` is followed by the
same run in the window: a private Xvfb server and session bus, the window
started fresh, its output chosen with the keyboard, then the song opened and
played over MPRIS (`playerctl -p fonivar open file://...`, `play`). The
window has no trace, so no latency; its other figures are measured alike.
  spread     the largest less the smallest delay of a note against the
             render, ms (with a stall, on each side of it; the larger)
  jump       the largest change of that delay between consecutive notes, ms

With --busy, one busy-loop process per core at normal priority runs
through each run (as in bench_realtime.py).

Usage: bench/bench_e2e.py FONIVAR_CLI [--window FONIVAR] [--busy] [--device 1 --device 0]
       [--notes N] [--spacing MS] [--scenario steady --scenario stall ...] [--keep DIR]
"""

import argparse
import array
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pulse_server import PulseServer, frame_clock, sink_rate, RATE  # noqa: E402
from smf_bytes import chunk, header, vlq  # noqa: E402
from bench_realtime import Busy  # noqa: E402

DIVISION = 480
KEY = 76
PROGRAM = 115  # 0-based: GM 116, Woodblock


def click_track(notes, spacing_ms):
    """Format 0; the tempo makes one quarter note spacing_ms long."""
    body = bytearray()
    body += vlq(0) + b"\xFF\x51\x03" + (spacing_ms * 1000).to_bytes(3, "big")
    body += vlq(0) + bytes([0xC0, PROGRAM])
    length = DIVISION // 5
    for i in range(notes):
        body += vlq(0 if i == 0 else DIVISION - length) + bytes([0x90, KEY, 100])
        body += vlq(length) + bytes([0x80, KEY, 0])
    body += vlq(DIVISION) + b"\xFF\x2F\x00"
    return header(0, 1, DIVISION) + chunk(b"MTrk", bytes(body))


def mono(samples, channels=2):
    return [abs(samples[i]) + abs(samples[i + 1]) for i in range(0, len(samples) - 1, channels)] \
        if channels == 2 else [abs(s) for s in samples]


def onsets(levels, threshold, quiet_frames):
    """Frames where the level first reaches threshold after quiet_frames
    below it."""
    out = []
    last_loud = -quiet_frames - 1
    for i, v in enumerate(levels):
        if v >= threshold:
            if i - last_loud > quiet_frames:
                out.append(i)
            last_loud = i
    return out


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise RuntimeError("expected 16-bit WAV from render")
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
        return data, w.getnchannels()


def percentile(values, p):
    s = sorted(values)
    if not s:
        return float("nan")
    k = min(len(s) - 1, max(0, int(round(p / 100.0 * (len(s) - 1)))))
    return s[k]


def line_fit(xs, ys):
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0
    return slope, my - slope * mx


def read_trace(path):
    """Sent times (us) of the note-ons, or of the first tone of each note (a
    tone that follows a silence: more than 50 ms after the one before)."""
    sent = []
    last_tone = None
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 3 or parts[0] == "-":
                continue
            what = parts[2:]
            if what[0] == "tone":
                at = int(parts[1])
                if last_tone is None or at - last_tone > 50000:
                    sent.append(at)
                last_tone = at
            elif len(what) == 3 and what[0].lower().startswith("9") and what[2] != "00":
                sent.append(int(parts[1]))
    return sent


def run_once(cli, server, song, device, scenario, args, workdir):
    trace = os.path.join(workdir, f"trace-{device}-{scenario}.tsv")
    start_file = os.path.join(workdir, f"start-{device}-{scenario}.txt")
    env = server.client_env()
    if scenario == "cold":
        server.suspend(True)
        time.sleep(0.3)
    server.start_recording()
    cmd = [cli, "play", song, "--device", str(device)]
    if args.traced:
        cmd += ["--trace", trace, "--trace-start", start_file]
    proc = subprocess.Popen(cmd, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    timers = start_timers(server, scenario, args)
    err = proc.communicate(timeout=args.notes * args.spacing / 1000.0 + 60)[1]
    for t in timers:
        t.join()
    time.sleep(0.3)
    samples, stamps = server.stop_recording()
    if args.keep:
        import pickle
        with open(os.path.join(workdir, f"recording-{device}-{scenario}.pickle"), "wb") as f:
            pickle.dump((samples, stamps), f)
    if proc.returncode != 0:
        raise RuntimeError(f"play exited {proc.returncode}: {err.decode(errors='replace')}")
    start_us = None
    if os.path.exists(start_file):
        with open(start_file) as f:
            start_us = int(f.read().split()[0])
    sent = read_trace(trace) if os.path.exists(trace) else []
    return samples, stamps, start_us, sent


class WindowSession:
    """A private X server and session bus for the window's runs."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.xvfb = self.bus = None

    def __enter__(self):
        for tool in ("Xvfb", "xdotool", "playerctl", "dbus-daemon"):
            if not shutil.which(tool):
                raise RuntimeError(f"--window needs {tool}")
        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "800x600x24",
                                      "-nolisten", "tcp"], pass_fds=(wfd,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        with os.fdopen(rfd) as f:
            self.display = ":" + f.readline().strip()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, text=True)
        self.address = self.bus.stdout.readline().strip()
        return self

    def __exit__(self, *exc):
        for p in (self.bus, self.xvfb):
            if p:
                p.terminate()
                p.wait(5)

    def env(self, base):
        env = dict(base)
        env.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.address, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, cmd, env, check=True):
        return subprocess.run(cmd, env=env, check=check, capture_output=True, text=True, timeout=20)

    def play(self, fonivar, server, song, device, scenario, args):
        """One run in a fresh window; returns the recording."""
        env = self.env(server.client_env())
        log = open(os.path.join(self.workdir, f"window-{device}-{scenario}.log"), "w")
        proc = subprocess.Popen([fonivar], env=env, stdout=log, stderr=subprocess.STDOUT)
        pc = ["playerctl", "--player=fonivar"]
        try:
            # The About box first; the player is on the bus once it is closed.
            for _ in range(150):
                if "fonivar" in self.run(["playerctl", "--list-all"], env, check=False).stdout.split():
                    break
                if proc.poll() is not None:
                    raise RuntimeError("the window ended at its start")
                self.run(["xdotool", "search", "--onlyvisible", "--name", "Fonivar for Windows",
                          "key", "Return"], env, check=False)
                time.sleep(0.2)
            else:
                raise RuntimeError("the window is not on the bus")
            # The output list has the focus; entry 0 is the speaker.
            for _ in range(device):
                self.run(["xdotool", "search", "--onlyvisible", "--name", "Fonivar for Windows",
                          "windowfocus", "--sync", "key", "Down"], env, check=False)
            self.run(pc + ["open", "file://" + song], env)
            for _ in range(100):
                if self.run(pc + ["metadata", "xesam:title"], env, check=False).stdout.strip():
                    break
                time.sleep(0.1)
            time.sleep(0.5)  # the song's reset rings out before the recording
            if scenario == "cold":
                server.suspend(True)
                time.sleep(0.3)
            server.start_recording()
            timers = start_timers(server, scenario, args)
            self.run(pc + ["play"], env)
            for _ in range(50):
                if self.run(pc + ["status"], env, check=False).stdout.strip() == "Playing":
                    break
                time.sleep(0.1)
            end = time.monotonic() + args.notes * args.spacing / 1000.0 + 30
            while time.monotonic() < end:
                if self.run(pc + ["status"], env, check=False).stdout.strip() != "Playing":
                    break
                time.sleep(0.2)
            for t in timers:
                t.join()
            time.sleep(0.5)
            samples, stamps = server.stop_recording()
            if args.keep:
                import pickle
                with open(os.path.join(self.workdir, f"window-{device}-{scenario}.pickle"), "wb") as f:
                    pickle.dump((samples, stamps), f)
            return samples, stamps
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
            log.close()


def start_timers(server, scenario, args):
    timers = []
    if scenario == "cold":
        timers.append(threading.Timer(args.cold, server.suspend, (False,)))
    elif scenario == "stall":
        middle = args.notes * args.spacing / 2000.0
        timers.append(threading.Timer(middle, server.suspend, (True,)))
        timers.append(threading.Timer(middle + args.stall, server.suspend, (False,)))
    for t in timers:
        t.start()
    return timers


def analyse(ref_on, rec_on, stamps, start_us, sent, due_frames, args):
    """Onsets placed in time by the sink's own pace (see frame_clock); the
    render's frames are the schedule, at the nominal rate."""
    out = {"heard": len(rec_on), "played": len(ref_on)}
    n = min(len(ref_on), len(rec_on))
    if n < 2 or not stamps:
        return out
    clock = frame_clock(stamps)
    sink = frame_clock(stamps, sink_pace=True)
    out["sink_ppm"] = (sink_rate(stamps) / RATE - 1) * 1e6
    heard = [sink(f) for f in rec_on]
    spacing = args.spacing / 1000.0
    gaps = [(heard[i + 1] - heard[i]) / spacing for i in range(len(heard) - 1)]
    out["spacing_min"] = min(gaps)
    out["spacing_max"] = max(gaps)
    # Notes lost in a stall: match the rest to the schedule by their time.
    if len(rec_on) < len(ref_on):
        matched = []
        for h in heard:
            k = round((h - heard[0]) / spacing)
            if 0 <= k < len(ref_on):
                matched.append((k, h))
    else:
        matched = list(enumerate(heard[:n]))
    long_gap = max(range(len(gaps)), key=lambda i: gaps[i])
    # Each side of a stall on its own: the stall itself is a gap, not drift.
    parts = [matched[:long_gap + 1], matched[long_gap + 1:]] if gaps[long_gap] > 1.5 else [matched]
    resid, drift, rate = [], 0.0, 0.0
    out["spread"], out["jump"] = 0.0, 0.0
    for part in parts:
        if len(part) < 2:
            continue
        xs = [ref_on[k] / RATE for k, _ in part]
        delays = [(h - ref_on[k] / RATE) * 1000.0 for k, h in part]
        out["spread"] = max(out["spread"], max(delays) - min(delays))
        out["jump"] = max([out["jump"]] + [abs(b - a) for a, b in zip(delays, delays[1:])])
        slope, icpt = line_fit(xs, delays)
        resid += [abs(d - (slope * x + icpt)) for x, d in zip(xs, delays)]
        if abs(slope * (xs[-1] - xs[0])) >= abs(drift):
            drift, rate = slope * (xs[-1] - xs[0]), slope
    out["jitter_p50"] = percentile(resid, 50)
    out["jitter_p99"] = percentile(resid, 99)
    out["drift"] = drift
    out["drift_5min"] = rate * 300
    after = gaps[long_gap + 1:] if gaps[long_gap] > 1.5 else gaps
    if after:
        out["after_min"] = min(after)
        out["after_max"] = max(after)
    if start_us is not None and len(sent) >= len(ref_on):
        lat = []
        by_note = dict(zip((k for k, _ in matched), (f for f in rec_on)))
        for k, _ in matched:
            attack = (ref_on[k] - due_frames[k]) / RATE  # the onset's offset in the sound
            lat.append((clock(by_note[k]) - attack - (start_us + sent[k]) / 1e6) * 1000.0)
        out["latency_p50"] = statistics.median(lat)
        out["latency_max"] = max(lat)
    return out


def fmt(r):
    def g(k, f="{:.1f}"):
        return f.format(r[k]) if k in r else "-"
    return (f"heard {r['heard']}/{r['played']}  latency p50 {g('latency_p50')} max {g('latency_max')} ms  "
            f"jitter p50 {g('jitter_p50', '{:.2f}')} p99 {g('jitter_p99', '{:.2f}')} ms  "
            f"spread {g('spread', '{:.2f}')} jump {g('jump', '{:.2f}')} ms  "
            f"drift {g('drift', '{:.2f}')} ms ({g('drift_5min', '{:.2f}')} ms/5 min)  "
            f"spacing {g('spacing_min', '{:.3f}')}..{g('spacing_max', '{:.3f}')}  "
            f"after the longest gap {g('after_min', '{:.3f}')}..{g('after_max', '{:.3f}')}  "
            f"(sink clock {g('sink_ppm', '{:+.0f}')} ppm)")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("cli")
    ap.add_argument("--window")
    ap.add_argument("--busy", action="store_true")
    ap.add_argument("--device", type=int, action="append")
    ap.add_argument("--scenario", action="append", choices=["steady", "stall", "cold"])
    ap.add_argument("--notes", type=int, default=60)
    ap.add_argument("--spacing", type=int, default=500)
    ap.add_argument("--stall", type=float, default=1.5)
    ap.add_argument("--cold", type=float, default=1.2)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--keep")
    args = ap.parse_args()
    devices = args.device or [1, 0]
    scenarios = args.scenario or ["steady", "stall", "cold"]
    cli = os.path.abspath(args.cli)
    usage = subprocess.run([cli, "play", "--help"], capture_output=True, text=True).stdout
    args.traced = "--trace" in usage  # without it, no latency
    workdir = args.keep or tempfile.mkdtemp(prefix="fonivar-e2e-")
    os.makedirs(workdir, exist_ok=True)
    song = os.path.join(workdir, "clicks.mid")
    with open(song, "wb") as f:
        f.write(click_track(args.notes, args.spacing))
    quiet = int(args.spacing * RATE / 1000 * 0.6)
    due_frames = [round(i * args.spacing * RATE / 1000.0) for i in range(args.notes)]
    failed = False
    window = WindowSession(workdir) if args.window else contextlib.nullcontext()
    try:
        with PulseServer() as server, window:
            for device in devices:
                ref = os.path.join(workdir, f"render-{device}.wav")
                subprocess.run([cli, "render", song, ref, "--device", str(device)], check=True,
                               stdout=subprocess.DEVNULL)
                data, channels = read_wav(ref)
                levels = mono(data, channels)
                threshold = max(levels) * 0.1
                ref_on = onsets(levels, threshold, quiet)
                for scenario in scenarios:
                    for run in range(args.runs):
                        with Busy() if args.busy else contextlib.nullcontext():
                            samples, stamps, start_us, sent = run_once(cli, server, song, device, scenario, args,
                                                                       workdir)
                        runs = [("cli", (samples, stamps, start_us, sent))]
                        if args.window:
                            with Busy() if args.busy else contextlib.nullcontext():
                                samples, stamps = window.play(os.path.abspath(args.window), server, song, device,
                                                              scenario, args)
                            runs.append(("window", (samples, stamps, None, [])))
                        for front, (samples, stamps, start_us, sent) in runs:
                            rec_on = onsets(mono(samples), threshold, quiet)
                            r = analyse(ref_on, rec_on, stamps, start_us, sent, due_frames, args)
                            label = f" {front:6s}" if args.window else ""
                            print(f"device {device} {scenario:6s}{label} run {run + 1}: {fmt(r)}", flush=True)
                            if r["heard"] != r["played"] and scenario != "stall":
                                failed = True
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
