"""The sidebar's main path as a screen-reader user walks it: the library rows, a source with its
folder tree, and a new tag made from the card of the empty tags block."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

program = sys.argv[1]
source = e2e.font_folder("Client Fonts", [("Sans/DejaVuSans.ttf", "DejaVuSans.ttf"),
                                         ("Serif/DejaVuSerif.ttf", "DejaVuSerif.ttf")])
e2e.write_sources(source)
e2e.write_preferences("appLanguage=en\n")

process = e2e.start(program)
try:
    app = e2e.application()
    selected = lambda node: node.description == "selected"  # noqa: E731

    e2e.step("the library rows are buttons with their names")
    for name in ["All Fonts", "System Fonts", "Activated", "Recent", "Favorites"]:
        e2e.wait_find(app, name, "push button")
    favorites = e2e.find(app, "Favorites", "push button")
    e2e.press(favorites)
    e2e.wait_for("Favorites selected", lambda: selected(favorites))

    e2e.step("the source is listed; selecting it and opening its tree")
    row = e2e.wait_find(app, "Client Fonts", "push button")
    e2e.press(row)
    e2e.wait_for("the source selected", lambda: selected(row))
    e2e.wait_for("Favorites no longer selected", lambda: not selected(favorites))
    chevron = e2e.wait_find(app, "Expand", "push button", within=row)
    e2e.press(chevron)
    sans = e2e.wait_find(app, "Sans", "push button")
    e2e.wait_find(app, "Serif", "push button")
    e2e.press(sans)
    e2e.wait_for("the subfolder selected", lambda: selected(sans))

    e2e.step("a new tag from the tags card")
    e2e.press(e2e.wait_find(app, "+ New tag", "push button"))
    field = e2e.wait_find(app, "Tag name…", "text")
    # Other windows on the shared display may hold the keyboard, so the name is set through the
    # field's editable text rather than typed.
    field.queryEditableText().setTextContents("Posters")
    e2e.wait_for("the name in the field",
                 lambda: field.queryText().getText(0, -1) == "Posters")
    e2e.step("passed")
finally:
    e2e.stop(process)
