"""Bytes of Standard MIDI Files for the benchmarks: numbers, chunks, timing."""

import subprocess
import time


def vlq(n):
    """A variable-length quantity."""
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def chunk(kind, body):
    """A chunk: its four-byte tag, its length, its body."""
    return kind + len(body).to_bytes(4, "big") + body


def track(events, end):
    """An MTrk chunk of (tick, bytes) events, sorted by tick, its end of
    track at tick end or after its last event."""
    events = sorted(events, key=lambda e: e[0])
    body, last = bytearray(), 0
    for t, data in events:
        body += vlq(t - last) + bytes(data)
        last = t
    body += vlq(max(0, end - last)) + b"\xff\x2f\x00"
    return chunk(b"MTrk", bytes(body))


def header(fmt, tracks, division):
    return chunk(b"MThd", fmt.to_bytes(2, "big") + tracks.to_bytes(2, "big") + division.to_bytes(2, "big"))


def timed(cmd):
    """Wall-clock seconds of one run of cmd, its output discarded, and its
    exit status."""
    start = time.perf_counter()
    rc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return time.perf_counter() - start, rc
