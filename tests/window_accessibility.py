#!/usr/bin/env python3
# The window as a screen reader sees it: a real process on a private X server
# and session bus with the accessibility bus of its own, read through AT-SPI.
# Prints one line per fact, for the test to compare:
#   dialog NAME                       the main dialog's name
#   check C NAME | CAPTION            channel C's check box, after SONG loaded
#   label NAME <- TARGETS             the output list's labelled-by relation
#   square C ROLE DESCRIPTION         channel C's activity square at rest
#   volume C DESCRIPTION / pan C ...  the channel's labels
#   lit C DESCRIPTION                 a description-change event while playing
#   after C NAME                      channel C's check box once SONG2 is loaded
#   row C: ...                        channel C's row, as the tree shows it
# Exits 77 when the accessibility bus cannot start. FONIVAR_A11Y_DEBUG=1 lets
# the programs it starts write to standard error.
#   dbus-run-session -- python3 tests/window_accessibility.py FONIVAR SONG SONG2 ROW
import os, shutil, subprocess, sys, tempfile, time
from urllib.parse import quote

fonivar, song, song2, row = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


launcher = next((p for p in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher",
                             shutil.which("at-spi-bus-launcher") or "") if p and os.access(p, os.X_OK)), None)
if not launcher:
    skip("at-spi-bus-launcher is not installed")
import importlib.util
if not importlib.util.find_spec("pyatspi"):
    skip("pyatspi is not installed")

procs = []


def start(args, **kw):
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=None if os.environ.get("FONIVAR_A11Y_DEBUG") else subprocess.DEVNULL, **kw)
    procs.append(p)
    return p


def cleanup():
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()


def fail(why):
    print("FAIL: " + why)
    cleanup()
    sys.exit(1)


display_r, display_w = os.pipe()
start(["Xvfb", "-displayfd", str(display_w), "-screen", "0", "800x600x24", "-nolisten", "tcp"], pass_fds=[display_w])
os.close(display_w)
display = os.read(display_r, 64).decode().strip()
env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy",
           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_CONFIG_HOME=tempfile.mkdtemp())
env.pop("WAYLAND_DISPLAY", None)
os.environ["DISPLAY"] = env["DISPLAY"]

# The accessibility bus, as the session's: the launcher owns org.a11y.Bus and
# starts the registry on the bus it creates.
start([launcher, "--launch-immediately"], env=env)
for _ in range(100):
    r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], capture_output=True, text=True)
    if r.returncode == 0 and "unix:" in r.stdout:
        break
    time.sleep(0.1)
else:
    cleanup()
    skip("the AT-SPI bus did not start: " + r.stderr.strip())

# The bindings find the bus when they are first loaded: only now.
import pyatspi
from gi.repository import GLib

child = start([fonivar, song], env=env, cwd=env["XDG_CONFIG_HOME"])


def until(test, what, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        try:
            got = test()
        except Exception:  # the tree changes under the reader
            got = None
        if got:
            return got
        if child.poll() is not None:
            fail("fonivar ended (%s) waiting for %s" % (child.returncode, what))
        time.sleep(0.1)
    fail("no " + what)


def app():
    return next((a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "fonivar"), None)


def find(root, pred):
    return pyatspi.findDescendant(root, pred, True)


def press(button):
    action = button.queryAction()
    action.doAction(next(i for i in range(action.nActions) if action.getName(i) in ("Press", "press", "click")))


# The About box comes first: its OK button, pressed through its action.
ok = until(lambda: find(app(), lambda a: a.getRoleName() == "push button" and a.name == "OK"), "About box")
press(ok)
dialog = until(lambda: find(app(), lambda a: a.getRoleName() == "dialog" and a.childCount > 100), "main dialog")
print("dialog " + dialog.name)
children = list(dialog)
checks = [a for a in children if a.getRoleName() == "check box"]
if len(checks) != 16:
    fail("%d check boxes" % len(checks))
# The song is opened after the About box: the file line names it once loaded.
until(lambda: any(a.getRoleName() == "label" and a.name.startswith("File: ") and len(a.name) > 6 for a in dialog),
      "song loaded")


for c, box in enumerate(checks, 1):
    box.clear_cache()
    print("check %d %s" % (c, box.name))

combo = find(dialog, lambda a: a.getRoleName() == "combo box")
for rel in combo.getRelationSet():
    if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
        print("label %s <- %s" % (combo.name, ", ".join(rel.getTarget(i).name for i in range(rel.getNTargets()))))

squares = {}
for a in children:
    if a.name.startswith("Channel ") and a.name.endswith(" activity"):
        c = int(a.name.split()[1])
        squares[c] = a
        print("square %d %s %s" % (c, a.getRoleName(), a.description))
    elif a.description.startswith(("Volume, channel ", "Pan, channel ")):
        kind, _, c = a.description.partition(", channel ")
        print("%s %s %s" % (kind.lower(), c, a.description))

# A row as the tree holds it, from the volume label to the check box.
first = next(i for i, a in enumerate(children) if a.description == "Volume, channel %d" % row)
for a in children[first:children.index(checks[row - 1]) + 1]:
    print("row %d: [%s] %r%s" % (row, a.getRoleName(), a.name, " (%s)" % a.description if a.description else ""))

# Play: each square that lights says so with a description-change event.
lit = []


def changed(event):
    square = event.source
    if square.name.endswith(" activity") and square.description != "silent":
        lit.append("lit %s %s" % (square.name.split()[1], square.description))
        pyatspi.Registry.stop()


pyatspi.Registry.registerEventListener(changed, "object:property-change:accessible-description")
play = find(dialog, lambda a: a.getRoleName() == "push button" and a.name == "Play")
GLib.timeout_add(200, lambda: press(play) and False)
GLib.timeout_add(15000, lambda: pyatspi.Registry.stop() and False)
pyatspi.Registry.start()
pyatspi.Registry.deregisterEventListener(changed, "object:property-change:accessible-description")
if not lit:
    fail("no square lit while playing")
print(lit[0])
stop = until(lambda: find(dialog, lambda a: a.getRoleName() == "push button" and a.name == "Stop"), "Stop")
press(stop)
until(lambda: find(dialog, lambda a: a.getRoleName() == "push button" and a.name == "Play"), "Play again")

# Another song, opened over the media-player interface: the names follow it.
uri = "file://" + quote(os.path.abspath(song2))
subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.fonivar",
                "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player.OpenUri", "string:" + uri],
               capture_output=True, timeout=10)
name2 = os.path.basename(song2)
until(lambda: any(a.getRoleName() == "label" and a.name.endswith(name2) and a.name.startswith("File: ")
                  for a in dialog), "second song loaded")
for c, box in enumerate(checks, 1):
    box.clear_cache()
    print("after %d %s" % (c, box.name))
cleanup()
