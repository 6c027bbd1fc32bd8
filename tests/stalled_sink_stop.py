#!/usr/bin/env python3
"""A stop while the sound server has stalled the stream: `fonivar-cli play`
on a private PulseAudio server whose sink is suspended mid-song gets SIGINT
or SIGTERM, and must end while the sink is still suspended (it used to wait
for the server to resume), with its usual exit status, on both outputs. And
a dense song on the synthesizer, its server stopped (SIGSTOP) for long enough
that the engine's rings would fill (it used to wait for room until the
server went on), gets SIGINT and must end at once. And a SIGINT while the
performance still waits for a suspended sink to start ends it (it used to be
lost, and the song played).

Usage: tests/stalled_sink_stop.py FONIVAR_CLI   (exit 77: no pulseaudio)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from pulse_server import PulseServer  # noqa: E402
from bench_e2e import click_track  # noqa: E402
from bench_stall import dense_song  # noqa: E402

# Generous: the stop drains for at most half a second of a stream that does
# not move, and gives the close a little more; a hang lasts until the resume.
LIMIT = 5.0
# It ends within a second; a loaded machine (a sanitizer build) is given two.
STOPPED_LIMIT = 2.0


def stop_while_stopped(cli, server, env, song):
    """SIGINT to a performance whose server has been stopped for 6 s; the
    failure, or None."""
    proc = subprocess.Popen([cli, "play", song, "--device", "1"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.5)
        os.kill(server.proc.pid, signal.SIGSTOP)
        time.sleep(6)
        proc.send_signal(signal.SIGINT)
        start = time.monotonic()
        while proc.poll() is None and time.monotonic() < start + STOPPED_LIMIT:
            time.sleep(0.01)
        took = time.monotonic() - start
        print(f"server stopped, dense song, SIGINT: {'ended' if proc.poll() is not None else 'running'} "
              f"after {took:.2f} s")
        if proc.poll() is None:
            return f"server stopped: still running {STOPPED_LIMIT} s after SIGINT"
        if proc.returncode != 0:
            return f"server stopped: exit {proc.returncode}, not 0"
        return None
    finally:
        os.kill(server.proc.pid, signal.SIGCONT)
        if proc.poll() is None:
            proc.wait(30)


def stop_before_start(cli, server, env, song):
    """SIGINT while the performance waits for a suspended sink to start; the
    failure, or None."""
    server.suspend(True)
    proc = subprocess.Popen([cli, "play", song, "--device", "1"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.0)
        proc.send_signal(signal.SIGINT)
        start = time.monotonic()
        try:
            rc = proc.wait(LIMIT)
        except subprocess.TimeoutExpired:
            return f"suspended at the start: still running {LIMIT} s after SIGINT"
        print(f"suspended at the start, SIGINT: exit {rc} after {time.monotonic() - start:.2f} s")
        return None if rc == 0 else f"suspended at the start: exit {rc}, not 0"
    finally:
        server.suspend(False)
        if proc.poll() is None:
            proc.kill()
            proc.wait(10)


def main():
    if not shutil.which("pulseaudio"):
        print("no pulseaudio: skipped")
        return 77
    cli = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="fonivar-stall-")
    song = os.path.join(work, "clicks.mid")
    with open(song, "wb") as f:
        f.write(click_track(40, 250))
    failures = []
    try:
        server = PulseServer()
        try:
            server.__enter__()
        except RuntimeError as e:  # no server can run here
            print(f"{e}: skipped")
            return 77
        try:
            env = server.client_env()
            supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stalled_close.supp")
            env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), "suppressions=" + supp]))
            for device in (0, 1):
                for sig, status in ((signal.SIGINT, 0), (signal.SIGTERM, 128 + signal.SIGTERM)):
                    proc = subprocess.Popen([cli, "play", song, "--device", str(device)],
                                            env=env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
                    time.sleep(1.5)
                    server.suspend(True)
                    time.sleep(0.5)
                    proc.send_signal(sig)
                    start = time.monotonic()
                    try:
                        rc = proc.wait(LIMIT)
                        took = time.monotonic() - start
                        if rc != status:
                            failures.append(f"device {device}, {sig.name}: exit {rc}, not {status}")
                        print(f"device {device}, {sig.name}: exit {rc} after {took:.2f} s")
                    except subprocess.TimeoutExpired:
                        failures.append(f"device {device}, {sig.name}: still running {LIMIT} s later")
                    server.suspend(False)
                    if proc.poll() is None:
                        proc.wait(10)
            failure = stop_before_start(cli, server, env, song)
            if failure:
                failures.append(failure)
            dense = os.path.join(work, "dense.mid")
            with open(dense, "wb") as f:
                f.write(dense_song(30))
            failure = stop_while_stopped(cli, server, env, dense)
            if failure:
                failures.append(failure)
        finally:
            server.__exit__(None, None, None)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
