"""The Google Fonts screen's main path as a screen-reader user walks it: the sidebar row opens the
catalogue, a family's card arrives from the (local) server, turning it on downloads the whole
family into the store, it becomes a favourite like any library font, a family that cannot be had
offers Retry, and the row's menu holds the catalogue's commands.

The catalogue lies in the data folder and names files on an HTTP server on 127.0.0.1 that this
script runs; nothing reaches the internet."""
import functools
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

DEJAVU = "/usr/share/fonts/truetype/dejavu"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def family(name, files, port):
    weights = ["regular"] + [str(100 * (i + 4)) for i in range(1, len(files))]
    return {"family": name, "category": "Sans Serif", "subsets": ["latin"],
            "hasCyrillic": False, "weights": weights, "popularity": 100 - len(name),
            "license": "SIL Open Font License, 1.1", "isVariable": False,
            "variableFiles": [],
            "staticFiles": ["http://127.0.0.1:%d/fonts/%s" % (port, f) for f in files]}


program = sys.argv[1]
served = tempfile.mkdtemp()
os.makedirs(os.path.join(served, "fonts"))
for target, source in [("E2ESans-Regular.ttf", "DejaVuSans.ttf"),
                       ("E2ESans-Bold.ttf", "DejaVuSans-Bold.ttf")]:
    shutil.copy(os.path.join(DEJAVU, source), os.path.join(served, "fonts", target))
server = serve(served)
port = server.server_address[1]
catalogue = [family("E2E Sans", ["E2ESans-Regular.ttf", "E2ESans-Bold.ttf"], port),
             family("Broken Sans", ["BrokenSans-Regular.ttf"], port)]
data = os.path.join(os.environ["XDG_DATA_HOME"], "Vantyr")
os.makedirs(data, exist_ok=True)
with open(os.path.join(data, "google_fonts_catalog.json"), "w") as f:
    json.dump({"version": 1, "count": len(catalogue), "families": catalogue}, f)
e2e.write_preferences("appLanguage=en\n")

process = e2e.start(program)
try:
    app = e2e.application()

    e2e.step("the Google Fonts row opens the catalogue")
    row = e2e.wait_find(app, "Google Fonts", "push button")
    e2e.press(row)
    e2e.wait_for("the row selected", lambda: row.description == "selected")
    # The served files are copies of DejaVu Sans: once the preview file has arrived, the card
    # shows the family that file names, and the grid screen may show the card only by then.
    card = e2e.wait_for("the card of E2E Sans", lambda: e2e.find(app, "E2E Sans", "list item")
                        or e2e.find(app, "DejaVu Sans", "list item"))

    e2e.step("turning the family on downloads all of it")
    activate = e2e.wait_find(app, "Activate font", "push button", within=card)
    e2e.press(activate)
    e2e.wait_find(app, "Deactivate font", "push button", within=card)
    store = os.path.join(data, "Google Fonts")
    e2e.wait_for("both files in the store", lambda: {"E2ESans-Regular.ttf", "E2ESans-Bold.ttf"}
                 <= set(os.listdir(store)))
    e2e.wait_for("the card to count both styles", lambda: card.description == "2 styles")

    e2e.step("a downloaded family is a favourite like any other")
    e2e.press(e2e.wait_find(app, "Add to favorites", "push button", within=card))
    e2e.wait_find(app, "Remove from favorites", "push button", within=card)

    e2e.step("a family the server does not have offers Retry")
    broken = e2e.wait_find(app, "Broken Sans", "list item")
    e2e.wait_for("the failure said", lambda: broken.description == "Download failed. Press Enter to retry.")
    retry = e2e.wait_find(app, "Retry", "push button", within=broken)
    e2e.press(retry)
    e2e.wait_for("the failure said again", lambda: broken.description == "Download failed. Press Enter to retry.")

    e2e.step("the row's menu holds the catalogue's commands")
    action = row.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = next((i for i, name in enumerate(names) if "menu" in name.lower()), None)
    if index is None:
        raise AssertionError("the row offers no menu: %r" % names)
    action.doAction(index)
    button = row
    e2e.wait_for("the menu under the row", lambda: e2e.menu_item(button, "Sync Now"))
    e2e.wait_for("the store folder's item", lambda: e2e.menu_item(button, "Show in File Manager"))
    # Counted when the row was shown; the count is taken again once the catalogue is left.
    e2e.wait_for("the whole download offered with its count", lambda: any(
        node.getRoleName() == "menu item" and node.name.startswith("Download entire library (")
        for node in e2e.descendants(button)))
    e2e.step("passed")
finally:
    e2e.stop(process)
    server.shutdown()
    shutil.rmtree(served, ignore_errors=True)
