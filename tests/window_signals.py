#!/usr/bin/env python3
# The window as a real process on a private X server and session bus: a
# performance started over the media-player protocol, then the signal; prints
# the exit status ("exit N") or the signal that killed it ("killed N"). With
# "about", the signal comes while the About box is up, before the window
# takes the signals over. With "load BYTES", the signal comes once the song's
# load has read BYTES from its files; the bytes the load had read when last
# seen follow ("read N"), and the time from the signal to the end.
#   dbus-run-session -- tests/window_signals.py FONIVAR SONG SIGNAL [about | load BYTES]
import os, signal, subprocess, sys, tempfile, time

fonivar, song, sig = sys.argv[1], sys.argv[2], int(sys.argv[3])
about = sys.argv[4:] == ["about"]
load = int(sys.argv[5]) if sys.argv[4:5] == ["load"] else None
work = tempfile.mkdtemp()
display_r, display_w = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_w), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                        pass_fds=[display_w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(display_w)
display = os.read(display_r, 64).decode().strip()
env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy")
env.pop("WAYLAND_DISPLAY", None)
child = subprocess.Popen([fonivar, song], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run(*args):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=10).stdout.strip()


def until(test, what):
    for _ in range(150):
        if test():
            return
        if child.poll() is not None:
            break
        time.sleep(0.1)
    print("no " + what)
    sys.exit(1)


# The About box comes first; the player is on the bus once it is closed.
def listed():
    if "fonivar" in run("playerctl", "--list-all").split():
        return True
    if run("xdotool", "search", "--onlyvisible", "--name", "Fonivar for Windows"):
        run("xdotool", "key", "Return")
    return False


def read_bytes():
    try:
        with open("/proc/%d/io" % child.pid) as f:
            return int(next(l for l in f if l.startswith("rchar:")).split()[1])
    except (OSError, StopIteration, ValueError):
        return None


def finish():
    try:
        child.wait(timeout=20)
    except subprocess.TimeoutExpired:
        print("still running")
        return
    print(("killed %d" % -child.returncode) if child.returncode < 0 else ("exit %d" % child.returncode))


try:
    if about:
        until(lambda: run("xdotool", "search", "--onlyvisible", "--name", "Fonivar for Windows"), "About box")
        child.send_signal(sig)
        finish()
        sys.exit(0)
    if load is not None:
        # The About box closed, the song named loads; the window answers
        # nothing meanwhile.
        until(lambda: run("xdotool", "search", "--onlyvisible", "--name", "Fonivar for Windows"), "About box")
        before = read_bytes() or 0
        run("xdotool", "key", "Return")
        until(lambda: (read_bytes() or 0) - before >= load, "load")
        child.send_signal(sig)
        sent = time.monotonic()
        seen = 0
        while child.poll() is None and time.monotonic() - sent < 30:
            seen = max(seen, (read_bytes() or 0) - before)
            time.sleep(0.01)
        finish()
        print("read %d" % seen)
        print("after %d ms" % ((time.monotonic() - sent) * 1000))
        sys.exit(0)
    until(listed, "player on the bus")
    run("playerctl", "--player=fonivar", "play")
    until(lambda: run("playerctl", "--player=fonivar", "status") == "Playing", "performance")
    child.send_signal(sig)
    finish()
finally:
    if child.poll() is None:
        child.kill()
    xvfb.kill()
