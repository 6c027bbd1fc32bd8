"""A private PulseAudio server for the benchmarks, run as the current user.

Its one sink is a pipe sink timed by the system clock: it consumes the mix at
exactly 44100 frames per second of CLOCK_MONOTONIC and writes what it plays
into a FIFO, which a thread here reads on and keeps. Every chunk read is
stamped with the monotonic time at which it arrived, so a frame of the
recording can be placed in time (the sink writes a chunk as it plays it).

    with PulseServer() as server:
        server.start_recording()
        subprocess.run(cmd, env=server.client_env())
        frames = server.stop_recording()     # array('h'), interleaved stereo

No audio hardware is needed; the server's sockets live in a temporary folder.
"""

import array
import os
import shutil
import subprocess
import tempfile
import threading
import time

RATE = 44100
CHANNELS = 2
SINK = "pipe"


class PulseServer:
    def __init__(self):
        self.dir = None
        self.proc = None
        self._lock = threading.Lock()
        self._recording = False
        self._data = bytearray()
        self._stamps = []  # (frames recorded so far, monotonic seconds)
        self._reader = None
        self._stop = False

    # The server -------------------------------------------------------------

    def __enter__(self):
        if not shutil.which("pulseaudio") or not shutil.which("pactl"):
            raise RuntimeError("pulseaudio and pactl are needed (Debian: pulseaudio pulseaudio-utils)")
        self.dir = tempfile.mkdtemp(prefix="fonivar-pulse-")
        runtime = os.path.join(self.dir, "run")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(os.path.join(self.dir, "home"))
        self.fifo = os.path.join(self.dir, "sink.raw")
        os.mkfifo(self.fifo)
        self.socket = os.path.join(runtime, "pulse", "native")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, PULSE_RUNTIME_PATH=os.path.dirname(self.socket),
                   HOME=os.path.join(self.dir, "home"))
        env.pop("PULSE_SERVER", None)
        self.log = os.path.join(self.dir, "server.log")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--log-target=file:" + self.log, "--log-level=notice",
             "-L", "module-native-protocol-unix",
             "-L", f"module-pipe-sink file={self.fifo} sink_name={SINK} format=s16le rate={RATE} "
                   f"channels={CHANNELS} use_system_clock_for_timing=yes"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._env = env
        # Opened for reading before the sink writes, and kept open.
        self._fd = os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                self.__exit__(None, None, None)
                raise RuntimeError("pulseaudio did not start")
            if subprocess.run(["pactl", "info"], env=self.client_env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return self
            time.sleep(0.05)
        self.__exit__(None, None, None)
        raise RuntimeError("pulseaudio did not answer")

    def __exit__(self, *exc):
        self._stop = True
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        if self._reader:
            self._reader.join(2)
        os.close(self._fd)
        shutil.rmtree(self.dir, ignore_errors=True)

    def client_env(self, base=None):
        """Environment for a client of this server, played through SDL's
        PulseAudio driver."""
        env = dict(base if base is not None else os.environ)
        env["PULSE_SERVER"] = "unix:" + self.socket
        env["SDL_AUDIODRIVER"] = "pulseaudio"
        env["PULSE_SINK"] = SINK
        env.pop("DISPLAY", None)
        return env

    def pactl(self, *args):
        subprocess.run(["pactl", *args], env=self.client_env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def suspend(self, on):
        """Suspends (True) or resumes (False) the sink."""
        self.pactl("suspend-sink", SINK, "1" if on else "0")

    # The recording ----------------------------------------------------------

    def _read(self):
        import select
        poller = select.poll()
        poller.register(self._fd, select.POLLIN)
        frame_bytes = 2 * CHANNELS
        carry = b""
        while not self._stop:
            if not poller.poll(20):
                continue
            try:
                chunk = os.read(self._fd, 1 << 16)
            except BlockingIOError:
                continue
            now = time.monotonic()
            if not chunk:
                time.sleep(0.005)
                continue
            with self._lock:
                if not self._recording:
                    carry = b""
                    continue
                chunk = carry + chunk
                whole = len(chunk) - len(chunk) % frame_bytes
                carry = chunk[whole:]
                self._data += chunk[:whole]
                self._stamps.append((len(self._data) // frame_bytes, now))

    def start_recording(self):
        with self._lock:
            self._data = bytearray()
            self._stamps = []
            self._recording = True

    def stop_recording(self):
        """The recording so far, as interleaved 16-bit stereo, and the chunk
        stamps: (frames recorded up to the chunk's end, monotonic seconds)."""
        with self._lock:
            self._recording = False
            samples = array.array("h")
            samples.frombytes(bytes(self._data))
            return samples, list(self._stamps)


def split_runs(stamps, gap=0.05):
    """The recording's chunk stamps cut where the sink stopped: where more
    time passed between two chunks than their frames take, by over gap s."""
    runs, start = [], 0
    for i in range(1, len(stamps) + 1):
        if i == len(stamps) or (stamps[i][1] - stamps[i - 1][1]) - (stamps[i][0] - stamps[i - 1][0]) / RATE > gap:
            runs.append(stamps[start:i])
            start = i
    return runs


def frame_clock(stamps, gap=0.05, window=0.5, sink_pace=False):
    """A function placing recorded frames in time (monotonic seconds).

    The recording is cut where the sink stopped (a suspend: a stretch of time
    with no frames). Within a run, a frame is placed by the chunks of the
    `window` seconds around it: a straight line fitted to them and moved to
    their earliest arrival, since a chunk can only arrive late. The sink's
    pace is not quite steady (it rounds each chunk's duration), so the line
    is local.

    With sink_pace, frames within a run are RATE a second of the sink's own
    clock, as a listener hears them; only where each run begins comes from
    the monotonic clock (so a stall still counts as the time it lasted)."""
    import bisect
    runs = split_runs(stamps, gap)
    ends = [run[-1][0] for run in runs]
    span = int(window * RATE)
    anchors = [min(t - f / RATE for f, t in run[:64]) for run in runs]
    def at(frame):
        k = min(bisect.bisect_left(ends, frame), len(runs) - 1)
        if sink_pace:
            return anchors[k] + frame / RATE
        run = runs[k]
        frames = [f for f, _ in run]
        lo = bisect.bisect_left(frames, frame - span)
        hi = bisect.bisect_right(frames, frame + span)
        part = run[lo:hi] or run[-1:]
        if len(part) < 2:
            f, t = part[0]
            return t - (f - frame) / RATE
        n = len(part)
        mf = sum(f for f, _ in part) / n
        mt = sum(t for _, t in part) / n
        sff = sum((f - mf) ** 2 for f, _ in part)
        slope = sum((f - mf) * (t - mt) for f, t in part) / sff if sff else 1.0 / RATE
        return min(t - slope * f for f, t in part) + slope * frame
    return at


def sink_rate(stamps, gap=0.05):
    """Frames per second of the monotonic clock, over the longest run of the
    recording (from its tenth to its last tenth)."""
    run = max(split_runs(stamps, gap), key=len, default=[])
    if len(run) < 20:
        return float("nan")
    clock = frame_clock(run)
    a, b = run[len(run) // 10][0], run[-len(run) // 10][0]
    return (b - a) / (clock(b) - clock(a))
