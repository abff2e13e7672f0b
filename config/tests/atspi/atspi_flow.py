#!/usr/bin/env python3
"""The configurator as a screen reader meets it, through AT-SPI alone.

Runs itself inside a D-Bus session of its own (dbus-run-session, with a
runtime folder of its own): starts Xvfb, the
accessibility bus (activated through the session bus), vantor-sim on a
pseudo-terminal and VantorConfig with COM1 leading to it. Then, with pyatspi
only: View, High Contrast follows the desktop's settings portal (a stand-in
on the same bus, fake_portal.py); every focusable object of every window met
(main window, Protocol Monitor, Live Values, database window, about box,
editor, port dialog, the launcher setup) has a name; Connect, output 5's
tile opens its editor, a new offset is typed, Modify Output is pressed, and
the simulator must have received the put.

usage: atspi_flow.py BIN_DIR SAMPLE_DB
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Outside a session of its own, the script starts one and runs itself in
# it, with a runtime folder of its own: the accessibility bus's socket lives
# there (else at ~/.cache/at-spi/bus, one for every run on the machine).
if os.environ.get("VANTOR_ATSPI_SESSION") != "1":
    runtime = tempfile.mkdtemp(prefix="atspi-runtime-")
    os.chmod(runtime, 0o700)
    inner = dict(os.environ, XDG_RUNTIME_DIR=runtime, VANTOR_ATSPI_SESSION="1")
    for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY"):
        inner.pop(name, None)
    try:
        status = subprocess.call(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                                 env=inner)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(status)

import pyatspi  # noqa: E402  (inside the session only)

BIN, SAMPLE_DB = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
NEW_OFFSET = "-1234567"  # microvolts; within the device's range
failures = []
procs = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, flush=True)


def wait_for(what, probe, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            got = probe()
        except Exception:  # an object went away while it was looked at
            got = None
        if got:
            return got
        time.sleep(0.1)
    raise SystemExit("atspi_flow: timed out waiting for " + what + "; " + "; ".join(failures))


def start_xvfb():
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1400x1000x24", "-nolisten", "tcp"],
                         pass_fds=[w], stderr=subprocess.DEVNULL)
    procs.append(p)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise SystemExit("atspi_flow: Xvfb did not start")
        number += chunk
    os.close(r)
    return ":" + number.decode().strip()


def walk(obj, path=""):
    """Every object below obj with its path of names."""
    yield obj, path
    for i in range(obj.childCount):
        try:
            child = obj.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        yield from walk(child, path + "/" + (child.name or child.getRoleName()))


def check_names(window, what):
    """Fails on every focusable object of window without a name."""
    count = 0
    for obj, path in walk(window, what):
        try:
            states = obj.getState()
            name = obj.name
            role = obj.getRoleName()
        except Exception:
            continue
        if states.contains(pyatspi.STATE_FOCUSABLE):
            count += 1
            if not (name or "").strip():
                fail("%s: focusable %s without a name" % (path, role))
    if count == 0:
        fail(what + ": no focusable object met at all")
    print("%s: %d focusable objects" % (what, count), flush=True)
    return count


def find(root, role, name, exact=True):
    for obj, _ in walk(root):
        try:
            if obj.getRoleName() == role and (obj.name == name if exact else obj.name.startswith(name)):
                return obj
        except Exception:
            continue
    return None


def top_level(application, title):
    """The application's window whose name starts with title."""
    for i in range(application.childCount):
        w = application.getChildAtIndex(i)
        if w is not None and w.name.strip().startswith(title):
            return w
    return None


def press(obj, what, opens_modal=False):
    """Does obj's press action. Qt answers a menu item's action only when the
    command returns, so for one that opens a modal dialog the answer comes
    after the dialog closed: that wait is given up (the dialog is open)."""
    action = obj.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = next((i for i, n in enumerate(names) if n in ("press", "click", "Press", "activate")), 0 if names else None)
    if index is None:
        raise SystemExit("atspi_flow: %s has no action" % what)
    try:
        action.doAction(index)
    except Exception as e:
        if not (opens_modal and "Did not receive a reply" in str(e)):
            raise


def main():
    work = tempfile.mkdtemp(prefix="atspi-flow-")
    try:
        run(work)
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("atspi_flow: %d failures" % len(failures))
        sys.exit(1)
    print("atspi_flow: passed")


def run(work):
    display = start_xvfb()
    log = os.path.join(work, "sim.log")
    sim = subprocess.Popen([os.path.join(BIN, "vantor-sim"), "--log", log], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True)
    procs.append(sim)
    first = sim.stdout.readline().split()
    if len(first) != 2 or first[0] != "PTY":
        raise SystemExit("atspi_flow: vantor-sim did not start")
    pty = first[1]

    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "vantor"))
    with open(os.path.join(config, "vantor", "VantorConfig.ini"), "w") as f:
        f.write("[Communications]\nCOM Port= 1\n")
    shutil.copy(SAMPLE_DB, os.path.join(work, "vantor.db"))
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               XDG_CONFIG_HOME=config, XDG_STATE_HOME=os.path.join(work, "state"),
               XDG_DATA_HOME=os.path.join(work, "data"), VANTOR_COM1=pty, QT_ACCESSIBILITY="1",
               NO_AT_BRIDGE="0")
    env.pop("VANTOR_HIGH_CONTRAST", None)
    # The desktop asks for high contrast through its settings portal.
    portal = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_portal.py"), "1"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    procs.append(portal)
    if portal.stdout.readline().strip() != "READY":
        raise SystemExit("atspi_flow: the settings portal did not start")
    app_proc = subprocess.Popen([os.path.join(BIN, "VantorConfig")], cwd=work, env=env)
    procs.append(app_proc)

    desktop = pyatspi.Registry.getDesktop(0)

    def app():
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "VantorConfig":
                return a
        return None

    application = wait_for("VantorConfig on the accessibility bus", app, timeout=60)
    main_window = wait_for("the main window", lambda: find(application, "frame", "", exact=False))
    check_names(main_window, "main window")

    # View, High Contrast is on: the portal asked for it. The item is looked
    # up once: a walk of the whole window is many bus calls, which on a busy
    # machine can take longer than the wait itself.
    contrast_item = []

    def high_contrast(on):
        if not contrast_item:
            item = find(main_window, "check menu item", "High Contrast") or find(main_window, "menu item",
                                                                                 "High Contrast")
            if item is None:
                return None
            contrast_item.append(item)
        item = contrast_item[0]
        item.clearCache()  # the state as it is now, not as first fetched
        return item if item.getState().contains(pyatspi.STATE_CHECKED) == on else None

    wait_for("View, High Contrast on as the desktop asks", lambda: high_contrast(True), timeout=30)
    # The desktop changes its mind: the window follows.
    portal.stdin.write("contrast 0\n")
    portal.stdin.flush()
    if portal.stdout.readline().strip() != "CHANGED":
        raise SystemExit("atspi_flow: the settings portal did not change")
    wait_for("View, High Contrast off as the desktop changed", lambda: high_contrast(False), timeout=30)

    # Connect, and wait for output 5's tile to be named after its output.
    press(wait_for("Connect", lambda: find(main_window, "push button", "Connect")), "Connect")
    tile = wait_for("output 5 read", lambda: next(
        (o for o, _ in walk(main_window)
         if o.getRoleName() == "push button" and o.name.startswith("Output 5: ")), None), timeout=30)
    print("tile: %s (%s)" % (tile.name, tile.description), flush=True)
    # Its name, comment and state as the window shows them.
    if "percent" not in tile.description or "live value" not in tile.description:
        fail("output 5's tile does not say its comment and state: " + repr(tile.description))
    check_names(main_window, "main window, connected")

    # The windows of the View menu, opened through their menu items.
    for item in ("Protocol Monitor", "Live Values"):
        press(wait_for(item, lambda: find(main_window, "menu item", item)), item)
    live = wait_for("Live Values window", lambda: next(
        (application.getChildAtIndex(i) for i in range(application.childCount)
         if application.getChildAtIndex(i).name.startswith("Live Values")), None))
    check_names(live, "Live Values")
    check_names(main_window, "main window with the protocol monitor")

    # The windows of the Database and Help menus; while connected the port
    # dialog is not offered, so it comes after the flow.
    for item, title in (("View...", "PID Table"), ("About...", "About")):
        press(wait_for(item, lambda: find(main_window, "menu item", item)), item)
        window = wait_for(title + " window", lambda: top_level(application, title))
        check_names(window, title)

    # Output 5's editor from its tile, the offset typed, Modify Output.
    press(tile, "output 5's tile")
    editor = wait_for("output 5's editor", lambda: next(
        (application.getChildAtIndex(i) for i in range(application.childCount)
         if application.getChildAtIndex(i).name.strip() == "5"), None))
    check_names(editor, "editor")
    offset = wait_for("the Output Offset box", lambda: find(editor, "text", "Output Offset"))
    offset.queryEditableText().setTextContents(NEW_OFFSET)
    press(wait_for("Modify Output", lambda: find(editor, "push button", "Modify Output")), "Modify Output")
    want = "QZ5 5,7," + NEW_OFFSET

    def seen():
        with open(log) as f:
            return any(line.strip().startswith(want) for line in f)

    try:
        wait_for("the simulator to receive " + want, seen, timeout=10)
    except SystemExit as e:
        with open(log) as f:
            tail = f.read().splitlines()[-5:]
        fail("%s (last lines: %s)" % (e, tail))

    # The editor closed, the link ended, the port dialog from its menu item.
    press(find(editor, "push button", "Close", exact=False), "Close")  # "Close " as designed
    press(wait_for("Disconnect", lambda: find(main_window, "menu item", "Disconnect")), "Disconnect")
    port_item = wait_for("Set Serial Port... enabled", lambda: next(
        (o for o, _ in walk(main_window) if o.getRoleName() == "menu item" and o.name == "Set Serial Port..."
         and o.getState().contains(pyatspi.STATE_ENABLED)), None))
    press(port_item, "Set Serial Port...", opens_modal=True)
    ports = wait_for("the port dialog", lambda: top_level(application, "Select COM Port"))
    check_names(ports, "port dialog")
    press(find(ports, "push button", "Cancel"), "Cancel")

    # The install launcher's window.
    launcher = subprocess.Popen([os.path.join(BIN, "setup")], cwd=work, env=env)
    procs.append(launcher)

    def setup_app():
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "setup" and a.childCount > 0:
                return a
        return None

    check_names(wait_for("the launcher's window", lambda: setup_app().getChildAtIndex(0)), "launcher")


main()
