#!/usr/bin/python3
"""Importing loose font files in the program against copying them by hand.

Every round starts the release program afresh in a private session (bench/private_session.py: a
home in a temporary folder, its own X server and buses) with an empty library and every font file
of FOLDER as its arguments, as a file manager hands the files of "Open With" over (the desktop
entry's Exec line passes them as %F). The program shows its import sheet; the script clicks
"Import" with the pointer, as the user confirms it, and times from the click until a newly
started fc-list lists every file under the program's link folder. In the same round, before or
after (the order alternates), the same files are copied by hand: one `cp` of all of them into a
font folder of the home and `fc-cache` over that folder, timed until a newly started fc-list
lists every copy.
Between the two, everything the other one made is removed and the caches brought up to date.

The round also times the program from the click to its log line "Imported N of N font files",
which it writes once every file is copied and read, before it turns the fonts on.

The last line printed is the median over the rounds of program / by hand as JSON:
  {"import": R}
and the line above it the same to the "Imported" line: {"to_imported": R}.

Usage: bench/measure-import.py --build BUILD_DIR --fonts FOLDER [--rounds 3]
                               [--profile PERF_DATA] [--log]
With --profile, `perf record --call-graph dwarf` follows the program's threads (and the cache
helpers it starts) through the first round's import (`perf report -i PERF_DATA` reads it); a file
name ending in ".strace" gets a time line of strace instead (processes, copies, links). With
--log, the program's log lines are printed with their time from the click.
BUILD_DIR is a release build (build/release: -DCMAKE_BUILD_TYPE=Release) holding vantyr and
vantyr-font-cache. FOLDER holds the fonts, each file name once (`cp` puts them in one folder):
`scripts/bench-library 2000` makes 2,000 distinct faces. Needs Xvfb, dbus, at-spi2-core and
python3-pyatspi (scripts/setup). A benchmark, not a test: nothing here fails on a slow figure."""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

import private_session

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
# Waiting for fc-list, the program's window or its accessible objects.
DEADLINE = 600.0


def outer(args):
    """Runs the measurement in a private session."""
    build = private_session.release_build("measure-import", args.build)
    fonts = os.path.realpath(args.fonts)
    files = private_session.font_files(fonts)
    if not files:
        sys.exit(f"measure-import: no font files in {fonts}")
    names = [os.path.basename(path) for path in files]
    if len(set(names)) != len(names):
        sys.exit(f"measure-import: {fonts} holds files of the same name in different folders; "
                 "copied into one folder by hand, one would replace the other")
    return private_session.run_inside("measure-import", [
        os.path.abspath(__file__), "--inner", "--build", build, "--fonts", fonts,
        "--rounds", str(args.rounds)] + (["--profile", args.profile] if args.profile else []) +
        (["--log"] if args.log else []))


# ---- Inside the private home

FC_ENV = None


def fc_cache(*folders):
    subprocess.run(["fc-cache", *folders], check=True, env=FC_ENV)


def cpu_seconds(pid):
    """The processor time a process has used so far, all its threads together."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_settled(pid):
    """Until the process uses next to no processor time for half a second."""
    deadline = time.monotonic() + DEADLINE
    before = cpu_seconds(pid)
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = cpu_seconds(pid)
        if now - before < 0.02:
            return
        before = now
    raise AssertionError("the program never settled")


class Program:
    """The program started with the files, its standard error read as it comes with the time of
    each line."""

    def __init__(self, executable, files):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        self.process = subprocess.Popen([executable, *files], env=env, stderr=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stderr:
            self.lines.append((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))

    def first_line(self, text):
        """The time and text of the first line that the expression `text` finds."""
        return next(((at, line) for at, line in list(self.lines) if text.search(line)), None)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(timeout=10)


def inner(args):
    sys.path.insert(0, E2E)
    import pyatspi  # noqa: E402
    import e2e  # noqa: E402

    global FC_ENV
    FC_ENV = private_session.fontconfig_environment()
    files = private_session.font_files(args.fonts)
    total = len(files)
    data = os.environ["XDG_DATA_HOME"]
    fonts_folder = os.path.join(data, "fonts")
    program_data = os.path.join(data, "Vantyr")
    program_links = os.path.join(fonts_folder, "Vantyr")
    by_hand = os.path.join(fonts_folder, "by-hand")
    os.makedirs(fonts_folder)
    e2e.write_preferences("appLanguage=en\nshowMenuBarIcon=false\nautoBackupOnQuit=false\n")
    # The system's folders and the empty font folder get their caches before anything is timed,
    # and the files are read once, so that whoever goes first finds them in memory as the second
    # does.
    fc_cache()
    for path in files:
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass

    def shown(node):
        try:
            return node.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def centre(node):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def recorder_for(process):
        if not args.profile:
            return None
        if args.profile.endswith(".strace"):
            return subprocess.Popen(
                ["strace", "-f", "-tt", "-e",
                 "trace=execve,exit_group,rename,renameat2,linkat,symlink,unlink,fsync",
                 "-o", args.profile, "-p", str(process.pid)])
        return subprocess.Popen(["perf", "record", "-q", "-F", "500", "--call-graph", "dwarf", "-o",
                                 args.profile, "-p", str(process.pid)])

    def timed_program(profile):
        program = Program(os.path.join(args.build, "vantyr"), files)
        e2e._started.append(program.process)
        recorder = None
        try:
            app = e2e.application()
            try:
                sheet = e2e.wait_for("the import sheet",
                                     lambda: e2e.window_named(app, "Import Fonts"), 120)
            except AssertionError:
                for i in range(app.childCount):
                    window = app.getChildAtIndex(i)
                    print("window:", window.getRoleName(), repr(window.name), file=sys.stderr)
                raise
            button = e2e.wait_for("its Import button", lambda: next(
                (n for n in e2e.descendants(sheet)
                 if n.name == "Import" and n.getRoleName() == "push button" and shown(n)), None),
                DEADLINE)
            # As a user reads the sheet before confirming it: the program's start is over.
            wait_settled(program.process.pid)
            if profile:
                recorder = recorder_for(program.process)
                time.sleep(1)  # perf attaches
            # Where the button is, asked before the clock starts: the answer comes from the
            # program over the accessibility bus.
            x, y = centre(button)
            start = time.monotonic()
            # A click, as the user confirms: the accessible press of a push button is Qt's
            # animated click, which lets the button go (and the import start) only 100 ms later.
            pyatspi.Registry.generateMouseEvent(x, y, "b1c")
            private_session.wait_listed(program_links + "/", total, DEADLINE, FC_ENV)
            elapsed = time.monotonic() - start
            imported, line = e2e.wait_for(
                "the line 'Imported'",
                lambda: program.first_line(re.compile(r"Imported \d+ of \d+ font files")), DEADLINE)
            if "Imported %d of %d font files" % (total, total) not in line:
                raise AssertionError("the program told: " + line)
            # The program's own work ends (its cache helpers included) before it is ended.
            e2e.wait_for("the program idle", lambda: not any(
                shown(n) for n in e2e.descendants(app)
                if n.name in ("Importing fonts...", "Activating fonts...")), DEADLINE)
            if recorder is not None:
                recorder.send_signal(signal.SIGINT)
                recorder.wait()
                recorder = None
            if args.log:
                for at, line in list(program.lines):
                    print("%+8.3f s  %s" % (at - start, line[:200]), flush=True)
            return elapsed, imported - start
        except BaseException:
            for _, line in [entry for entry in program.lines
                            if "already registered" not in entry[1]][-40:]:
                print("vantyr:", line[:300], file=sys.stderr)
            raise
        finally:
            if recorder is not None:
                recorder.send_signal(signal.SIGINT)
                recorder.wait()
            program.stop()
            # The next round starts with an empty library again.
            shutil.rmtree(program_data, ignore_errors=True)
            shutil.rmtree(program_links, ignore_errors=True)
            fc_cache(fonts_folder)

    def timed_hand():
        os.makedirs(by_hand)
        try:
            start = time.monotonic()
            subprocess.run(["cp", "--", *files, by_hand], check=True)
            fc_cache(by_hand)
            private_session.wait_listed(by_hand + "/", total, DEADLINE, FC_ENV)
            return time.monotonic() - start
        finally:
            shutil.rmtree(by_hand, ignore_errors=True)
            fc_cache(fonts_folder)

    rounds = []
    for round_number in range(args.rounds):
        if round_number % 2 == 0:
            program, to_imported = timed_program(round_number == 0)
            hand = timed_hand()
        else:
            hand = timed_hand()
            program, to_imported = timed_program(False)
        ratio = {"import": program / hand, "to_imported": to_imported / hand}
        print("round %d: %d files; program %.3f s (%.3f s to \"Imported\") | by hand %.3f s | "
              "ratios %s" % (round_number + 1, total, program, to_imported, hand,
                             json.dumps({k: round(v, 3) for k, v in ratio.items()})), flush=True)
        rounds.append(ratio)
    to_imported = statistics.median(r["to_imported"] for r in rounds)
    print(json.dumps({"to_imported": round(to_imported, 3)}), flush=True)
    print(json.dumps({"import": round(statistics.median(r["import"] for r in rounds), 3)}),
          flush=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a release build folder")
    parser.add_argument("--fonts", required=True, help="a folder of font files")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--profile", help="PERF_DATA, or a file ending in .strace")
    parser.add_argument("--log", action="store_true",
                        help="print the program's log lines with their time from the click")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
