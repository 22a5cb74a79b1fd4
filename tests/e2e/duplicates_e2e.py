"""The duplicates sheet's main path as a screen-reader user walks it: Font > Find Duplicates…,
the groups as check boxes, one group left out, the move confirmed, the result read, Done."""
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

program = sys.argv[1]
home = os.environ["HOME"]
source = os.path.join(home, "Client Fonts")
dejavu = "/usr/share/fonts/truetype/dejavu"
copies = [("Sans/DejaVuSans.ttf", "DejaVuSans.ttf", 1),
          ("Old/DejaVuSans.ttf", "DejaVuSans.ttf", 30),
          ("Serif/DejaVuSerif.ttf", "DejaVuSerif.ttf", 2),
          ("Old/DejaVuSerif.ttf", "DejaVuSerif.ttf", 40)]
for relative, name, days in copies:
    path = os.path.join(source, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copy(os.path.join(dejavu, name), path)
    then = time.time() - days * 86400
    os.utime(path, (then, then))
data = os.path.join(os.environ["XDG_DATA_HOME"], "Vantyr")
os.makedirs(data, exist_ok=True)
with open(os.path.join(data, "folders.json"), "w") as f:
    json.dump([{"path": source, "isPaused": False}], f)
config = os.path.join(os.environ["XDG_CONFIG_HOME"], "Vantyr")
os.makedirs(config, exist_ok=True)
with open(os.path.join(config, "Vantyr.conf"), "w") as f:
    f.write("[General]\nappLanguage=en\n")
old_sans = os.path.join(source, "Old/DejaVuSans.ttf")
old_serif = os.path.join(source, "Old/DejaVuSerif.ttf")

process = e2e.start(program)
try:
    app = e2e.application()

    e2e.step("Font > Find Duplicates… opens the sheet")
    e2e.wait_find(app, "Client Fonts", "push button")

    def open_sheet():
        e2e.wait_find(app, "Font", "menu item").queryAction().doAction(0)
        e2e.press(e2e.wait_find(app, "Find Duplicates…", "menu item"))
        # The library may still be reading its files: then the sheet finds nothing yet, and
        # is closed and opened again.
        found = e2e.wait_for("the search's end", lambda: e2e.find(
            app, "DejaVu Sans Book", "check box") or e2e.find(app, "No duplicates found.", "label"))
        if found.getRoleName() == "check box":
            return found
        e2e.press(e2e.wait_find(app, "Done", "push button"))
        e2e.wait_for("the empty sheet gone",
                     lambda: e2e.find(app, "No duplicates found.", "label") is None)
        return None

    sans = e2e.wait_for("the duplicates listed", open_sheet, timeout=60)

    e2e.step("the groups are check boxes, ticked, with what goes where")
    serif = e2e.wait_find(app, "DejaVu Serif Book", "check box")
    e2e.wait_for("both ticked", lambda: all(
        node.getState().contains(e2e.pyatspi.STATE_CHECKED) for node in (sans, serif)))
    e2e.wait_for("the summary", lambda: sans.description == "to the Trash from “Old”")
    for name in ("DejaVuSans.ttf", "DejaVuSerif.ttf"):
        # Each group's button is named by its file and tells where the copies lie.
        show = e2e.wait_find(app, "Show “%s” in File Manager" % name, "push button")
        assert "Client Fonts/Old/" + name in show.description, show.description
    e2e.wait_find(app, "Move 2 files to the Trash", "push button")

    e2e.step("leaving the serif out")
    e2e.press(serif)
    e2e.wait_for("the serif unticked",
                 lambda: not serif.getState().contains(e2e.pyatspi.STATE_CHECKED))
    e2e.wait_for("its summary", lambda: serif.description == "leave as is")
    move = e2e.wait_find(app, "Move 1 file to the Trash", "push button")

    e2e.step("the move, confirmed")
    e2e.press(move)
    e2e.wait_find(app, "Move 1 file to the Trash?")
    e2e.press(e2e.wait_find(app, "Move to Trash", "push button"))
    e2e.wait_find(app, "1 file in the Trash", "label")
    e2e.wait_find(app, "Open Trash", "push button")
    assert not os.path.exists(old_sans), "the extra copy is still in place"
    assert os.path.exists(old_serif), "the group left out lost its file"
    info = os.path.join(os.environ["XDG_DATA_HOME"], "Trash", "info")
    assert any(name.startswith("DejaVuSans") for name in os.listdir(info)), os.listdir(info)

    e2e.step("Done closes the sheet")
    e2e.press(e2e.wait_find(app, "Done", "push button"))
    e2e.wait_for("the sheet gone", lambda: e2e.find(app, "1 file in the Trash", "label") is None)
    e2e.step("passed")
finally:
    e2e.stop(process)
