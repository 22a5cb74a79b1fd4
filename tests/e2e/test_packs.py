"""Font packs and loose font files handed to the running program, as a screen-reader user meets
them: a second start with a pack opens the pack sheet, whose plan is read out and confirmed,
and the pack becomes a source in the sidebar; a second start with a font file opens the import
sheet, where a new tag is named and the file imported into it."""
import json
import os
import shutil
import subprocess
import tempfile
import zipfile

import pyatspi

import e2e

DEJAVU = "/usr/share/fonts/truetype/dejavu"


def make_pack(folder):
    """A pack of two new families and one the seeded library has already."""
    path = os.path.join(folder, "E2E Pack.vantyr")
    manifest = {
        "format": 1, "name": "E2E Pack", "packId": "e2e-pack", "created": "2024-03-07",
        "fonts": [
            {"slug": "sans", "name": "DejaVu Sans", "files": ["DejaVuSans.ttf"],
             "faces": [{"postScriptName": "DejaVuSans"}]},
            {"slug": "mono", "name": "DejaVu Sans Mono", "files": ["DejaVuSansMono.ttf"],
             "faces": [{"postScriptName": "DejaVuSansMono"}]},
            {"slug": "serifbold", "name": "DejaVu Serif Bold", "files": ["DejaVuSerif-Bold.ttf"],
             "faces": [{"postScriptName": "DejaVuSerif-Bold"}]},
        ],
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("manifest.json", json.dumps(manifest))
        for slug, name in [("sans", "DejaVuSans.ttf"), ("mono", "DejaVuSansMono.ttf"),
                           ("serifbold", "DejaVuSerif-Bold.ttf")]:
            archive.write(os.path.join(DEJAVU, name), f"fonts/{slug}/{name}")
    return path


def hand_over(path):
    """A second start with a file: it passes the file to the running program and ends."""
    result = subprocess.run([os.environ["E2E_PROGRAM"], path], timeout=60,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        raise AssertionError(f"the second start ended with {result.returncode}")


def no_operation(app, what):
    """Waits until the window's progress overlay has gone: a new import is refused while one
    runs, and a quit during one asks the user first, which would keep the program from ending."""
    e2e.wait_for(what, lambda: not e2e.find_all(app, "progress bar"))


def dialog(app, name):
    return e2e.find_one(app, "dialog", name, f"the sheet {name!r}")


TAB = 0xFF09


def focused_in(root):
    for node in e2e.descendants(root):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        except Exception:
            continue
    return None


def tab_to(root, name, limit=20):
    """Presses Tab (the X server's own key) until the accessible with the keyboard in `root` is
    called `name`, and gives it."""
    def reached():
        node = focused_in(root)
        return node if node is not None and node.name == name else None

    for _ in range(limit):
        if reached() is not None:
            break
        e2e.key(TAB)
        try:
            e2e.wait_for("the keyboard to move", reached, timeout=1.5)
        except AssertionError:
            continue
    return e2e.wait_for(f"the keyboard on {name!r}", reached)


def main():
    app = e2e.application()
    e2e.find_one(app, "list item", "DejaVu Sans", "the seeded library's cards")
    downloads = tempfile.mkdtemp(prefix="downloads-", dir=os.environ["HOME"])

    # The pack: its plan is read out, then it is added.
    hand_over(make_pack(downloads))
    sheet = dialog(app, "Font Pack")
    e2e.find_one(sheet, "label", "E2E Pack", "the pack's name")
    new = e2e.find_one(sheet, "check box", "2 new fonts", "the new fonts")
    e2e.find_one(sheet, "check box", "1 already in your library", "the present font")
    e2e.press(e2e.find_one(sheet, "push button", "Show", "the list's Show link"))
    e2e.find_one(sheet, "label", "DejaVu Serif Bold", "a new family in the list")
    # The open list is a Tab stop of its own, heard by its name.
    tab_to(sheet, "New fonts")
    e2e.press(new)
    e2e.find_one(sheet, "push button", "Add", "the confirm button once nothing is chosen")
    e2e.press(new)
    e2e.press(e2e.find_one(sheet, "push button", "Add 2", "the confirm button"))
    source = e2e.find_one(app, "push button", "E2E Pack", "the pack as a source")
    e2e.wait_for("the new source selected", lambda: source.description == "selected")
    e2e.find_one(app, "list item", "DejaVu Serif", "the pack's fonts in the grid")
    no_operation(app, "the pack's install to finish")

    # A loose font file: a new tag is named, and the file imported into it.
    font = os.path.join(downloads, "DejaVuSerif-Italic.ttf")
    shutil.copy(os.path.join(DEJAVU, "DejaVuSerif-Italic.ttf"), font)
    hand_over(font)
    sheet = dialog(app, "Import Font")
    field = e2e.find_one(sheet, "text", "New tag…", "the new-tag field")
    field.queryEditableText().setTextContents("Italics")
    e2e.wait_for("the typed name", lambda: field.queryText().getText(0, -1) == "Italics")
    e2e.press(e2e.find_one(sheet, "push button", "Import", "the Import button"))
    e2e.find_one(app, "push button", "#italics", "the new tag in the sidebar")
    no_operation(app, "the import to finish")
    print("2 passed, 0 failed")


if __name__ == "__main__":
    main()
