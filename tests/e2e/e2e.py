"""Helpers for end-to-end checks that drive the running program over AT-SPI, for the checks that
start the program themselves (*_e2e.py) and for those that run.sh starts (test_*.py).

Every wait polls a condition until a generous deadline; nothing sleeps for a fixed time."""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

import pyatspi


# Generous: the suite runs many programs at once under the sanitizers.
DEADLINE = 90.0


class ProgramEnded(AssertionError):
    """The program under test is gone: nothing a check waits for can come any more."""


def wait_for(what, condition, timeout=DEADLINE):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = condition()
        except ProgramEnded:
            raise
        except Exception:  # the tree changes under us while the program redraws
            value = None
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def fail(message):
    raise AssertionError(message)


def wait_until(what, read, accept, timeout=DEADLINE):
    """Polls `read()` until `accept` takes what it gives, and returns that: for a state the
    program may still be on its way to, read afresh each time. At the deadline it fails with what
    `read()` gave last."""
    last = [None]

    def poll():
        last[0] = read()
        return accept(last[0])

    try:
        wait_for(what, poll, timeout)
    except ProgramEnded:
        raise
    except AssertionError:
        fail(f"timed out waiting for {what}: it is {last[0]!r}")
    return last[0]


# The programs this check started; run.sh names the one it started in E2E_PID.
_started = []


def start(program, *args, environment=None):
    """Starts the program with accessibility on, `environment` added to this check's own."""
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               **(environment or {}))
    process = subprocess.Popen([program, *args], env=env)
    _started.append(process)
    return process


def _gone(pid):
    """True when process `pid` has ended (it may wait as a zombie for its parent)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except (OSError, IndexError):
        return True


def check_program_running():
    """Fails at once when the newest program of this check has ended."""
    if _started:
        code = _started[-1].poll()
        if code is not None:
            raise ProgramEnded("the program ended (exit code %d) before the check was done" % code)
    elif os.environ.get("E2E_PID") and _gone(int(os.environ["E2E_PID"])):
        raise ProgramEnded("the program ended before the check was done (its output is below)")


def stop(process):
    # The program saves on its way out; under load and the sanitizers that takes a while, and
    # a kill before it ends would lose what a check reads afterwards.
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def application(name="Vantyr"):
    def find():
        check_program_running()
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name.lower() == name.lower():
                return app
        return None
    return wait_for("the application on the accessibility bus", find)


def descendants(root):
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        try:
            stack.extend(reversed([node.getChildAtIndex(i) for i in range(node.childCount)]))
        except Exception:
            continue


def find_all(root, role=None, name=None):
    """Every accessible below `root` with that role name and name (None matches any), shown or
    not."""
    found = []
    for node in descendants(root):
        try:
            if (role is None or node.getRoleName() == role) and (name is None or node.name == name):
                found.append(node)
        except Exception:
            continue
    return found


def find_one(root, role=None, name=None, what=None):
    """The first accessible below `root` with that role name and name, once there is one."""
    return wait_for(what or "a %s named %r" % (role or "node", name),
                    lambda: (find_all(root, role, name) or [None])[0])


def find(root, name, role=None, within=None):
    for node in descendants(within or root):
        try:
            if node.name == name and (role is None or node.getRoleName() == role):
                if node.getState().contains(pyatspi.STATE_SHOWING):
                    return node
        except Exception:
            continue
    return None


def wait_find(root, name, role=None, within=None, timeout=DEADLINE):
    return wait_for("'%s'" % name, lambda: find(root, name, role, within), timeout)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "click", "Press"):
            action.doAction(i)
            return
    action.doAction(0)


def key(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def step(text):
    print("e2e:", text, flush=True)
    sys.stdout.flush()


def checked(node):
    return node is not None and node.getState().contains(pyatspi.STATE_CHECKED)


def menu_item(app, name):
    """A menu item by name, also one of a closed menu (which the finders above pass over)."""
    for node in descendants(app):
        try:
            if node.name == name and node.getRoleName() == "menu item":
                return node
        except Exception:
            continue
    return None


def open_card_menu(find_card):
    """Opens a card's menu through its accessible action and waits for it; `find_card` finds the
    card again each time, as the grid may give it a new accessible object."""
    card = find_card()
    action = card.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = next((i for i, name in enumerate(names) if "menu" in name.lower()), None)
    if index is None:
        fail(f"the card offers no menu: {names}")
    action.doAction(index)

    def menu():
        for role in ("popup menu", "menu"):
            for m in find_all(find_card(), role):
                return m
        return None

    return wait_for("the card's open menu", menu)


def window_named(app, name):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == name:
            return window
    return None


def write_preferences(text):
    """The program's preference file, "[General]" and the given lines."""
    config = os.path.join(os.environ["XDG_CONFIG_HOME"], "Vantyr")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "Vantyr.conf"), "w") as f:
        f.write("[General]\n" + text)


def write_sources(*folders):
    """The library's source folders, read at the program's start."""
    data = os.path.join(os.environ["XDG_DATA_HOME"], "Vantyr")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "folders.json"), "w") as f:
        json.dump([{"path": folder, "isPaused": False} for folder in folders], f)


def font_folder(name, files):
    """A folder `name` of the home holding copies of Debian's DejaVu fonts: `files` pairs a path
    inside it with the DejaVu file to copy there. Gives the folder's path."""
    folder = os.path.join(os.environ["HOME"], name)
    for relative, dejavu in files:
        target = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(os.path.join("/usr/share/fonts/truetype/dejavu", dejavu), target)
    return folder


def write_png(path, width, height, rgb):
    """A plain one-colour PNG, written with the standard library only."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    row = b"\x00" + bytes(rgb) * width
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(row * height)))
        f.write(chunk(b"IEND", b""))
