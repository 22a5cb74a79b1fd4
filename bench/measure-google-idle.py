"""The main thread's rest once nothing loads: the program starts with an empty library and no
network (every catalogue download fails), the sidebar's Google Fonts row is clicked with the X
server's pointer, and the process's CPU time is read over 10 s from 20 s after the click (when
every card shows Retry), then again over 10 s from 5 s after a click on All Fonts. Prints each
as the share of one core. Runs the program on a private home and bus, on an X server of its own:
  tests/e2e/with_display.sh bash tests/e2e/run_e2e.sh BUILD/vantyr bench/measure-google-idle.py
Without a network the shipped catalogue's addresses fail as offline users meet them."""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e  # noqa: E402

program = sys.argv[1]
e2e.write_preferences("appLanguage=en\n")
process = e2e.start(program)


def click(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b1c")


def cpu_ticks():
    fields = open(f"/proc/{process.pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def share_of_a_core(seconds):
    before = cpu_ticks()
    time.sleep(seconds)
    return 100.0 * (cpu_ticks() - before) / os.sysconf("SC_CLK_TCK") / seconds


try:
    app = e2e.application()
    click(e2e.wait_find(app, "Google Fonts"))
    time.sleep(20)
    print(f"Google Fonts, 20-30 s after the click: {share_of_a_core(10):.1f}% of a core")
    click(e2e.wait_find(app, "All Fonts"))
    time.sleep(5)
    print(f"All Fonts, 5-15 s after going back: {share_of_a_core(10):.1f}% of a core")
finally:
    e2e.stop(process)
