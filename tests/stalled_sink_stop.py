#!/usr/bin/env python3
"""A stop while the sound server has stalled the stream: `fonivar-cli play`
on a private PulseAudio server whose sink is suspended mid-song gets SIGINT
or SIGTERM, and must end while the sink is still suspended (it used to wait
for the server to resume), with its usual exit status, on both outputs.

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

# Generous: the stop drains for at most half a second of a stream that does
# not move, and gives the close a little more; a hang lasts until the resume.
LIMIT = 5.0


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
        finally:
            server.__exit__(None, None, None)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
