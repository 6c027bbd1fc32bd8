#!/usr/bin/env python3
# The window's background colour as the real program paints it on a private
# X server, under a desktop setting: prints the About box's background pixel
# as "R,G,B". KDE=WINDOW,TEXT gives Qt KDE's colour scheme with that window
# and text colour (as kdeglobals holds them); PORTAL=N answers N as the
# desktop portal's colour scheme on the session bus (run it under
# dbus-run-session, with a Python that has gi); NAME=VALUE sets the
# environment.
#   tests/window_colours.py FONIVAR [KDE=R,G,B;R,G,B] [PORTAL=N] [NAME=VALUE]...
import os, subprocess, sys, tempfile, time

fonivar = os.path.abspath(sys.argv[1])
config = tempfile.mkdtemp()
env = dict(os.environ, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=config)
portal = None
for name in ("WAYLAND_DISPLAY", "FONIVAR_PALETTE", "GTK_THEME", "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP",
             "KDE_SESSION_VERSION"):
    env.pop(name, None)
for arg in sys.argv[2:]:
    name, _, value = arg.partition("=")
    if name == "KDE":
        window, text = value.split(";")
        with open(os.path.join(config, "kdeglobals"), "w") as f:
            for group in ("Window", "View", "Button"):
                f.write("[Colors:%s]\nBackgroundNormal=%s\nForegroundNormal=%s\n" % (group, window, text))
        env.update(XDG_CURRENT_DESKTOP="KDE", KDE_SESSION_VERSION="5")
    elif name == "PORTAL":
        portal = int(value)
    else:
        env[name] = value

if portal is None:
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
else:
    # The portal's Settings.Read, which answers the value in a variant.
    import threading
    from gi.repository import Gio, GLib
    xml = """<node><interface name="org.freedesktop.portal.Settings"><method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
      </method></interface></node>"""

    def call(conn, sender, path, interface, method, args, invocation):
        if tuple(args) == ("org.freedesktop.appearance", "color-scheme"):
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", portal)),)))
        else:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    bus.register_object("/org/freedesktop/portal/desktop", Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0], call)
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE)
    threading.Thread(target=GLib.MainLoop().run, daemon=True).start()

display_r, display_w = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_w), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                        pass_fds=[display_w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(display_w)
env["DISPLAY"] = ":" + os.read(display_r, 64).decode().strip()
child = subprocess.Popen([fonivar], env=env, cwd=config, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run(*args):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=10).stdout.strip()


try:
    window = ""
    for _ in range(150):
        window = run("xdotool", "search", "--onlyvisible", "--name", "Fonivar for Windows")
        if window or child.poll() is not None:
            break
        time.sleep(0.1)
    if not window:
        print("no window")
        sys.exit(1)
    window = window.split()[-1]
    time.sleep(1)  # painted
    geometry = dict(l.split("=") for l in run("xdotool", "getwindowgeometry", "--shell", window).split())
    # Bottom right, clear of the icon, the texts and the OK button.
    x, y = int(geometry["WIDTH"]) - 3, int(geometry["HEIGHT"]) - 3
    pixel = run("import", "-window", window, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-")
    # "0,0: (192,192,192)  #C0C0C0  srgb(192,192,192)"
    rgb = pixel.splitlines()[-1].split("(")[1].split(")")[0]
    print(",".join(str(round(float(v))) for v in rgb.split(",")[:3]))
finally:
    child.kill()
    child.wait()
    xvfb.terminate()
    xvfb.wait()
