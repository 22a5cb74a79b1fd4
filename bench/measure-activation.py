#!/usr/bin/python3
"""Turning a folder of fonts on and off in the program against doing it by hand.

The release program starts in a private home (HOME and XDG_* in a temporary folder, its own X
server and accessibility bus) with FOLDER as its only source, in the list view. The script selects
every font as a user does (Alt and a click on a family's disclosure opens every family, a click on
the first row and Shift+End select them all) and then, through the program's own commands, turns
them on ("Font" > "Activate/Deactivate Font"), off (the same command), on again, and off with
"Deactivate All Fonts" in the settings' Fonts section and its alert. Between those, in the same
run, the same is done by hand: a symbolic link to every file in a font folder of the home and
fc-cache over that folder, then the links removed and fc-cache again. fc-cache and fc-list run
with a configuration of the home's that keeps their caches in the home, as the program keeps its
own (for root, fontconfig's default would write them into the system's cache folder). Every timing runs from the
command (or the first link) until a newly started fc-list lists the right number of those files.

Each round takes every measure once; the ratios of a round are program / by hand (turning on: both
of the program's against both of the hand's; "Deactivate All" against the hand's second turning
off), and the last line printed is their medians over the rounds as JSON:
  {"on": R, "off": R, "deactivate_all": R}

Usage: bench/measure-activation.py --build BUILD_DIR --fonts FOLDER [--rounds 3]
                                   [--profile on|off|deactivate_all=PERF_DATA]
With --profile, `perf record --call-graph dwarf` follows the program's threads through that step of the first
round (`perf report -i PERF_DATA` reads it); a file name ending in ".strace" gets a time line of
strace instead (processes, replaced files, removed links).
BUILD_DIR is a release build (build/bench: -DCMAKE_BUILD_TYPE=Release -DVANTYR_BENCH=ON) holding
vantyr and vantyr-font-cache. Needs Xvfb, dbus, at-spi2-core and python3-pyatspi (scripts/setup).
A benchmark, not a test: nothing here fails on a slow figure."""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time

import private_session

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
# Waiting for fc-list, the program's window or its accessible objects.
DEADLINE = 300.0


def outer(args):
    """Runs the measurement in a private session."""
    build = private_session.release_build("measure-activation", args.build)
    fonts = os.path.realpath(args.fonts)
    if not private_session.font_files(fonts):
        sys.exit(f"measure-activation: no font files in {fonts}")
    return private_session.run_inside("measure-activation", [
        os.path.abspath(__file__), "--inner", "--build", build, "--fonts", fonts,
        "--rounds", str(args.rounds)] + (["--profile", args.profile] if args.profile else []))


# ---- Inside the private home

def inner(args):
    sys.path.insert(0, E2E)
    import pyatspi  # noqa: E402
    from gi.repository import Atspi  # noqa: E402
    import e2e  # noqa: E402

    files = private_session.font_files(args.fonts)
    total = len(files)
    data = os.environ["XDG_DATA_HOME"]
    program_links = os.path.join(data, "fonts", "Vantyr") + "/"
    by_hand = os.path.join(data, "fonts", "by-hand")
    os.makedirs(by_hand)
    e2e.write_sources(args.fonts)
    e2e.write_preferences("appLanguage=en\nshowMenuBarIcon=false\ndefaultViewMode=list\n"
                          "autoBackupOnQuit=false\n")
    # fc-cache and fc-list by hand keep their caches in the home, as the program does.
    fc_env = private_session.fontconfig_environment()
    # The system's folders and the empty font folders get their caches before anything is timed.
    subprocess.run(["fc-cache"], check=True, env=fc_env)
    process = e2e.start(os.path.join(args.build, "vantyr"))

    def shown(node):
        try:
            return node.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def find(root, name, role=None):
        for node in e2e.descendants(root):
            try:
                if node.name == name and (role is None or node.getRoleName() == role) and \
                        shown(node):
                    return node
            except Exception:
                continue
        return None

    def menu_item(root, name):
        """A menu item by name, also one of a closed menu."""
        return next((n for n in e2e.descendants(root)
                     if n.name == name and n.getRoleName() == "menu item"),
                    None)

    def wait_find(root, name, role=None):
        return e2e.wait_for(repr(name), lambda: find(root, name, role), DEADLINE)

    def click(node, button="b1c"):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2,
                                            button)

    def with_modifier(mask, action):
        Atspi.generate_keyboard_event(mask, None, Atspi.KeySynthType.LOCKMODIFIERS)
        try:
            action()
        finally:
            Atspi.generate_keyboard_event(mask, None, Atspi.KeySynthType.UNLOCKMODIFIERS)

    SHIFT, ALT = 1 << 0, 1 << 3
    END, ESCAPE = 0xFF57, 0xFF1B

    def busy(app):
        return next((node for title in ("Activating fonts...", "Deactivating fonts...")
                     for node in [find(app, title)] if node is not None), None)

    def wait_idle(app):
        try:
            e2e.wait_for("the program idle", lambda: not busy(app), 60)
        except AssertionError:
            node = busy(app)
            chain = []
            while node is not None:
                chain.append(f"{node.getRoleName()}:{node.name!r}")
                node = node.parent
            print("still busy:", " < ".join(chain), flush=True)
            raise

    profile_step, _, profile_file = (args.profile or "").partition("=")
    profiled = set()

    def timed_program(app, action, count, step):
        recorder = None
        if step == profile_step and step not in profiled:
            profiled.add(step)
            if profile_file.endswith(".strace"):
                # A time line instead: processes started and ended, files replaced, links removed.
                recorder = subprocess.Popen(
                    ["strace", "-f", "-tt", "-e", "trace=execve,exit_group,rename,unlink,fsync",
                     "-o", profile_file, "-p", str(process.pid)])
            else:
                recorder = subprocess.Popen(["perf", "record", "-q", "--call-graph", "dwarf", "-o", profile_file,
                                             "-p", str(process.pid)])
            time.sleep(1)  # perf attaches
        start = time.monotonic()
        action()
        private_session.wait_listed(program_links, count, DEADLINE, fc_env)
        elapsed = time.monotonic() - start
        wait_idle(app)
        if recorder is not None:
            recorder.send_signal(signal.SIGINT)
            recorder.wait()
        return elapsed

    def timed_hand(on):
        start = time.monotonic()
        for i, path in enumerate(files):
            link = os.path.join(by_hand, "%d-%s" % (i, os.path.basename(path)))
            if on:
                os.symlink(path, link)
            else:
                os.unlink(link)
        subprocess.run(["fc-cache", by_hand], check=True, env=fc_env)
        private_session.wait_listed(by_hand + "/", total if on else 0, DEADLINE, fc_env)
        return time.monotonic() - start

    try:
        app = e2e.application()
        window = e2e.wait_for("the main window", lambda: next(
            (w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
             if w is not None and w.getRoleName() == "frame"), None), DEADLINE)
        fonts_tree = e2e.wait_for("the list of fonts", lambda: next(
            (n for n in e2e.descendants(window) if n.getRoleName() == "tree" and n.name == "Fonts"), None),
            DEADLINE)

        def first_row():
            return next((fonts_tree.getChildAtIndex(i) for i in range(fonts_tree.childCount)
                         if fonts_tree.getChildAtIndex(i).getRoleName() == "table cell"), None)

        e2e.wait_for("the library listed", first_row, DEADLINE)
        # Every family open: Alt and a click on the disclosure of one.
        chevron = next((n for n in e2e.descendants(fonts_tree)
                        if n.name == "Expand Styles" and shown(n)), None)
        if chevron is not None:
            with_modifier(ALT, lambda: click(chevron))
            # Its own family first; the selection's count below tells whether every one opened.
            e2e.wait_for("the families open", lambda: any(
                n.name == "Collapse Styles" and shown(n)
                for n in e2e.descendants(fonts_tree)), DEADLINE)
        first = first_row()
        click(first)
        with_modifier(SHIFT, lambda: pyatspi.Registry.generateKeyboardEvent(
            END, None, pyatspi.KEY_SYM))
        e2e.wait_for(f"{total} fonts selected", lambda: find(app, f"{total} selected"), DEADLINE)
        toggle = e2e.wait_for("the command", lambda: menu_item(app, "Activate/Deactivate Font"))

        def deactivate_all():
            settings = e2e.wait_for("the settings window", lambda: e2e.window_named(app, "Settings"),
                                    DEADLINE)
            e2e.press(wait_find(settings, "Fonts", "push button"))
            e2e.press(wait_find(settings, "Deactivate All Fonts", "push button"))
            confirm = wait_find(app, "Deactivate All", "push button")
            return confirm

        rounds = []
        for round_number in range(args.rounds):
            on1 = timed_program(app, lambda: e2e.press(toggle), total, "on")
            off = timed_program(app, lambda: e2e.press(toggle), 0, "off")
            hand_on1 = timed_hand(True)
            hand_off = timed_hand(False)
            on2 = timed_program(app, lambda: e2e.press(toggle), total, "on")
            e2e.press(menu_item(app, "Settings…"))

            confirm = deactivate_all()
            # A click, as the user confirms: the accessible "press" of a push button is Qt's animated
            # click, which lets the button go (and the command start) only 100 ms later.
            all_off = timed_program(app, lambda: click(confirm), 0, "deactivate_all")
            # The settings window closes again (Escape), as the next round opens it afresh.
            settings = e2e.window_named(app, "Settings")
            if settings is not None:
                settings.queryComponent().grabFocus()
                e2e.key(ESCAPE)
                e2e.wait_for("the settings window closed",
                             lambda: e2e.window_named(app, "Settings") is None, 30)
            hand_on2 = timed_hand(True)
            hand_off2 = timed_hand(False)
            ratios = {"on": (on1 + on2) / (hand_on1 + hand_on2), "off": off / hand_off,
                      "deactivate_all": all_off / hand_off2}
            print("round %d: program on %.3f s, %.3f s; off %.3f s; Deactivate All %.3f s | "
                  "by hand on %.3f s, %.3f s; off %.3f s, %.3f s | ratios %s" % (
                      round_number + 1, on1, on2, off, all_off, hand_on1, hand_on2, hand_off,
                      hand_off2, json.dumps({k: round(v, 3) for k, v in ratios.items()})),
                  flush=True)
            rounds.append(ratios)
        print(json.dumps({key: round(statistics.median(r[key] for r in rounds), 3)
                          for key in ("on", "off", "deactivate_all")}), flush=True)
        return 0
    finally:
        e2e.stop(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a release build folder")
    parser.add_argument("--fonts", required=True, help="a folder of font files")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--profile", help="on, off or deactivate_all=PERF_DATA")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
