#!/usr/bin/python3
"""The window at rest: how much CPU the program takes once it has drawn what it shows.

The release program starts in a private home (HOME and XDG_* in a temporary folder, its own X
server and accessibility bus) with FOLDER as its only source; the first family is selected. Then,
for each view (Grid, List, Paragraph, Gallery: the View menu's "Toggle Grid/List View" goes
through them) x each built-in text sample (chosen in the toolbar's sample picker) x the detail
panel closed and open (the toolbar's "Toggle Inspector") x the smallest and the largest preview
size (the "Preview size" slider, set as a screen reader sets it), the script lets the window
settle (until --calm seconds in a row pass with less than --quiet percent of a core in each
half second, at most --settle seconds) and then reads the process's CPU time (/proc/PID/stat,
every thread) --readings times in a row, each over --seconds. A case reports the worst of its
readings as "cpu" and all of them as "readings": work that comes back now and then (a timer that
fires every few seconds) shows in one reading and not in the next, and is as much a fault as work
that goes on. The CPU time counts in clock ticks (10 ms, a third of a percent over 3 s).
Each case prints one line; the last line is the worst case as JSON:
  {"view": V, "sample": S, "detail": "open"|"closed", "size": N, "cpu": PERCENT_OF_A_CORE,
   "readings": [PERCENT, ...], "settled": true|false, "cases": COUNT}
A window that never quietened within --settle says so ("settled": false): its figure is that of
a program that keeps working on a window where nothing happens.

Usage: bench/measure-idle.py --build BUILD_DIR --fonts FOLDER [--seconds 3] [--readings 2]
                             [--settle 20] [--calm 3] [--quiet 1] [--views Grid,List,...]
                             [--samples LG,EN,...]
BUILD_DIR is a release build (cmake -DCMAKE_BUILD_TYPE=Release, e.g. build/release) holding
vantyr and vantyr-font-cache; --samples keeps the samples whose language code (as the picker
shows it: EN, RU, 123, SYM, SM, MD, LG, ...) is listed. Needs Xvfb, dbus, at-spi2-core and
python3-pyatspi (scripts/setup). A benchmark, not a test: nothing here fails on a high figure."""
import argparse
import json
import os
import sys
import time

import private_session

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
FONT_EXTENSIONS = (".ttf", ".otf", ".ttc", ".otc")
VIEWS = ("Grid", "List", "Paragraph", "Gallery")
SIZES = (22, 160)  # the preview size slider's ends
REST = (1590, 990)  # a point of the 1600 x 1000 screen outside the window
# Waiting for the program's window and its accessible objects.
DEADLINE = 300.0


def has_fonts(folder):
    for _, _, names in os.walk(folder):
        if any(name.lower().endswith(FONT_EXTENSIONS) for name in names):
            return True
    return False


def outer(args):
    """Runs the measurement in a private session."""
    build = os.path.realpath(args.build)
    program = os.path.join(build, "vantyr")
    if not os.access(program, os.X_OK):
        sys.exit(f"measure-idle: no program at {program}")
    fonts = os.path.realpath(args.fonts)
    if not has_fonts(fonts):
        sys.exit(f"measure-idle: no font files in {fonts}")
    return private_session.run_inside("measure-idle", [
        os.path.abspath(__file__), "--inner", "--build", build, "--fonts", fonts,
        "--seconds", str(args.seconds), "--readings", str(args.readings),
        "--settle", str(args.settle), "--quiet", str(args.quiet),
        "--calm", str(args.calm), "--views", args.views, "--samples", args.samples])


# ---- Inside the private home

def inner(args):
    sys.path.insert(0, E2E)
    import pyatspi  # noqa: E402
    import e2e  # noqa: E402

    e2e.write_sources(args.fonts)
    e2e.write_preferences("appLanguage=en\nshowMenuBarIcon=false\ndefaultViewMode=grid\n"
                          "autoBackupOnQuit=false\nautomaticallyChecksForUpdates=false\n")
    process = e2e.start(os.path.join(args.build, "vantyr"))
    ticks_per_second = os.sysconf("SC_CLK_TCK")

    def cpu_seconds():
        with open(f"/proc/{process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / ticks_per_second  # utime, stime

    def share(seconds):
        """Percent of one core over `seconds` of wall time."""
        start_cpu, start = cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        return 100.0 * (cpu_seconds() - start_cpu) / (time.monotonic() - start)

    def settle():
        """Waits for --calm seconds in a row, in half seconds each under --quiet percent of a core
        (work that ends a moment after the rest, such as memory given back after a burst of
        previews, is let finish); False when none came within --settle seconds."""
        deadline = time.monotonic() + args.settle
        calm = 0.0
        while time.monotonic() < deadline:
            calm = calm + 0.5 if share(0.5) < args.quiet else 0.0
            if calm >= args.calm:
                return True
        return False

    def shown(node):
        try:
            return node.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def wait_find(root, name, role=None):
        return e2e.wait_find(root, name, role, timeout=DEADLINE)

    def click(node, dx=None, dy=None):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x = box.x + (box.width // 2 if dx is None else dx)
        y = box.y + (box.height // 2 if dy is None else dy)
        pyatspi.Registry.generateMouseEvent(x, y, "b1c")

    def frame(app):
        return next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                     if w is not None and w.getRoleName() == "frame"), None)

    ESCAPE = 0xFF1B
    try:
        app = e2e.application()
        window = e2e.wait_for("the main window", lambda: frame(app), DEADLINE)
        card = e2e.wait_for("the first card", lambda: next(
            (c for c in e2e.find_all(window, "list item") if shown(c)), None), DEADLINE)
        # Its top corner: the middle would type on the card, its footer choose a style.
        click(card, dx=10, dy=5)
        mode_switch = wait_find(window, "View mode")
        toggle_view = e2e.wait_for("the view command",
                                   lambda: e2e.menu_item(app, "Toggle Grid/List View"))
        slider = wait_find(window, "Preview size", "slider")

        def show_view(view):
            for _ in range(len(VIEWS)):
                current = mode_switch.description
                if current == view:
                    return
                e2e.press(toggle_view)
                e2e.wait_until(f"the view after {current}", lambda: mode_switch.description,
                               lambda d: d != current, DEADLINE)
            e2e.fail(f"the View menu never shows the {view} view")

        def panel_open():
            return any(shown(n) for n in e2e.find_all(window, None, "Font details"))

        def set_detail(open_):
            if panel_open() != open_:
                click(wait_find(window, "Toggle Inspector"))
                e2e.wait_for("the detail panel " + ("open" if open_ else "closed"),
                             lambda: panel_open() == open_, DEADLINE)

        def set_size(points):
            value = slider.queryValue()
            value.currentValue = float(points)
            e2e.wait_until(f"the preview size {points}", lambda: round(value.currentValue),
                           lambda v: v == points, DEADLINE)

        def open_picker():
            click(wait_find(window, "Choose text sample"))
            return e2e.wait_for("the text samples", lambda: [
                n for n in e2e.find_all(app, "toggle button") + e2e.find_all(app, "check box")
                if shown(n) and n.description], DEADLINE)

        samples = [(n.description, n.name) for n in open_picker()]
        e2e.key(ESCAPE)
        wanted = {code for code in args.samples.split(",") if code}
        if wanted:
            samples = [s for s in samples if s[0] in wanted]
        views = [v for v in args.views.split(",") if v]

        def choose_sample(text):
            for node in open_picker():
                if node.name == text:
                    e2e.press(node)
                    break
            e2e.wait_for("the picker closed", lambda: e2e.find(app, text, "toggle button") is None,
                         DEADLINE)

        results = []
        for view in views:
            show_view(view)
            for detail in (False, True):
                set_detail(detail)
                for code, text in samples:
                    choose_sample(text)
                    for size in SIZES:
                        set_size(size)
                        # The pointer rests off the window: under it, a card would lift and a
                        # control show its tooltip, which is no rest.
                        pyatspi.Registry.generateMouseEvent(REST[0], REST[1], "abs")
                        settled = settle()
                        readings = [round(share(args.seconds), 1)
                                    for _ in range(max(1, args.readings))]
                        case = {"view": view, "sample": code + " " + text[:16], "detail":
                                "open" if detail else "closed", "size": size,
                                "cpu": max(readings), "readings": readings, "settled": settled}
                        results.append(case)
                        print(json.dumps(case, ensure_ascii=False), flush=True)
        worst = dict(max(results, key=lambda c: (c["cpu"], not c["settled"])))
        worst["cases"] = len(results)
        print(json.dumps(worst, ensure_ascii=False), flush=True)
        return 0
    finally:
        e2e.stop(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a release build folder")
    parser.add_argument("--fonts", required=True, help="a folder of font files")
    parser.add_argument("--seconds", type=float, default=3.0,
                        help="the measured time of one reading")
    parser.add_argument("--readings", type=int, default=2,
                        help="readings in a row per case; the worst counts")
    parser.add_argument("--settle", type=float, default=20.0,
                        help="how long a case may take to quieten")
    parser.add_argument("--quiet", type=float, default=1.0,
                        help="percent of a core below which half a second counts as quiet")
    parser.add_argument("--calm", type=float, default=3.0,
                        help="how many quiet seconds in a row settle the window")
    parser.add_argument("--views", default=",".join(VIEWS))
    parser.add_argument("--samples", default="", help="language codes; all when empty")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
