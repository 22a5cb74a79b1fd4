"""Helpers for end-to-end scripts: find the program on the accessibility bus and drive it.

Every wait polls a condition until a deadline; nothing sleeps for a fixed time.
"""
import sys
import time

import pyatspi

DEADLINE = 90.0


def wait_for(condition, what, timeout=DEADLINE):
    """Polls `condition` until it returns something true, and returns that."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # the tree changes under us while the program works
            value = None
        if value:
            return value
        if time.monotonic() > end:
            fail(f"timed out waiting for {what}")
        time.sleep(0.05)


def fail(message):
    print(f"FAILED: {message}", file=sys.stderr)
    sys.exit(1)


def application(name="Vantyr"):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        return None

    return wait_for(find, f"the application {name!r} on the accessibility bus")


def find_all(root, role=None, name=None):
    """Every accessible below `root` with that role name and name (None matches any)."""
    found = []

    def visit(node, depth):
        if node is None or depth > 40:
            return
        if (role is None or node.getRoleName() == role) and (name is None or node.name == name):
            found.append(node)
        for i in range(node.childCount):
            visit(node.getChildAtIndex(i), depth + 1)

    visit(root, 0)
    return found


def find_one(root, role=None, name=None, what=None):
    return wait_for(lambda: (find_all(root, role, name) or [None])[0],
                    what or f"a {role or 'node'} named {name!r}")


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "click", "Press"):
            action.doAction(i)
            return
    action.doAction(0)
