"""The detail panel of a variable font as a screen-reader user meets it, with real clicks and keys
from the X server: each naming-table row is heard as its title and then its text (the text
labelled by the title), never the title twice; an edit of the sample, started by a click or by
Space on the sample that kept the keyboard after the last edit, opens in view; and Tab goes down
the panel from the sample to the axis slider and then to "Show in File Manager" below it."""
import os
import shutil
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

FONT = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf"
# X key symbols.
TAB, ESCAPE, SPACE, LETTER_Z = 0xFF09, 0xFF1B, 0x20, 0x7A
TITLES = ("Copyright", "Designer", "License")


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def focused(node):
    return node is not None and node.getState().contains(pyatspi.STATE_FOCUSED)


def box(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def click(node, dx=None, dy=None):
    extents = box(node)
    x = extents.x + (extents.width // 2 if dx is None else dx)
    y = extents.y + (extents.height // 2 if dy is None else dy)
    pyatspi.Registry.generateMouseEvent(x, y, "b1c")


def related(node, kind):
    """The accessibles `node` has the relation `kind` with."""
    found = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == kind:
            found.extend(relation.getTarget(i) for i in range(relation.getNTargets()))
    return found


def naming_rows(panel):
    """Each naming-table title with the text it labels, or with what is wrong with it."""
    rows = []
    for title in TITLES:
        # Below the fold of the panel: shown, though not on screen.
        headings = [n for n in e2e.find_all(panel, "label", title)
                    if n.getState().contains(pyatspi.STATE_VISIBLE)]
        if len(headings) != 1:
            rows.append((title, f"{len(headings)} labels are heard as it; one, the row's title, "
                                "is", None))
            continue
        values = related(headings[0], pyatspi.RELATION_LABEL_FOR)
        if len(values) != 1:
            rows.append((title, f"it labels {len(values)} accessibles instead of its text", None))
            continue
        value = values[0]
        if not value.name or value.name in TITLES:
            rows.append((title, f"the text under it is heard as {value.name!r}", None))
        elif headings[0] not in related(value, pyatspi.RELATION_LABELLED_BY):
            rows.append((title, "the text under it does not name it as its label", None))
        else:
            rows.append((title, None, value.name))
    return rows


def check_naming_rows(panel):
    e2e.step("the naming-table rows")
    # Read afresh until they hold: the panel may still be on its way there as it shows.
    rows = e2e.wait_until("each naming-table row heard as its title and then its text",
                          lambda: naming_rows(panel),
                          lambda found: all(problem is None for _, problem, _ in found))
    for title, _, text in rows:
        e2e.step(f"{title}: {text}")


def main():
    library = os.path.join(os.environ["HOME"], "Fonts")
    os.makedirs(library, exist_ok=True)
    shutil.copy(FONT, library)
    e2e.write_sources(library)
    e2e.write_preferences("appLanguage=en\nshowMenuBarIcon=false\n")
    process = e2e.start(sys.argv[1])
    try:
        app = e2e.application()
        def card():
            return next((c for c in e2e.find_all(app, "list item")
                         if c.name.startswith("Inter") and showing(c)), None)

        def shown_panel():
            # The scroll area of the panel, which shows once a font is selected.
            return next((n for n in e2e.find_all(app, None, "Font details")
                         if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSABLE)), None)

        e2e.wait_for("the card of Inter", card)
        # Its top corner: a click on the preview in the middle would type on the card, and the
        # footer under the pointer chooses a weight.
        click(card(), dx=10, dy=5)
        # The details show in the inspector, which a first start keeps closed.
        click(e2e.wait_find(app, "Toggle Inspector"))
        panel = e2e.wait_for("the panel on the font", shown_panel)
        check_naming_rows(panel)

        e2e.step("an edit of the sample, twice, by a click and by Space")
        sample = e2e.wait_for("the sample", lambda: next(
            (n for n in e2e.find_all(panel, "push button")
             if n.description == "Click to edit the sample text" and showing(n)), None))
        for opening in ("a click", "Space"):
            if opening == "a click":
                click(sample)
            else:
                e2e.key(SPACE)
            field = e2e.wait_for("the sample's field to have the keyboard", lambda: next(
                (n for n in e2e.find_all(panel, None, "Sample text") if focused(n)), None))
            view, shown = box(panel), box(field)
            if shown.y < view.y or shown.y + shown.height > view.y + view.height:
                e2e.fail(f"after {opening} the field is at {shown.y}..{shown.y + shown.height}, "
                         f"out of the panel's view at {view.y}..{view.y + view.height}")
            e2e.key(LETTER_Z)
            e2e.wait_for("the typed letter in the field",
                         lambda: field.queryText().getText(0, -1).endswith("z"))
            e2e.key(ESCAPE)
            e2e.wait_for("the sample to have the keyboard again", lambda: next(
                (n for n in e2e.find_all(panel, "push button")
                 if n.description == "Click to edit the sample text" and focused(n)), None))

        e2e.step("Tab down the panel")
        slider = e2e.find_one(panel, "slider", "Weight", "the weight slider")
        reveal = e2e.find_one(panel, "push button", "Show in File Manager",
                              "the Show in File Manager button")
        e2e.key(TAB)
        e2e.wait_for("Tab to leave the sample", lambda: focused(slider) or focused(reveal))
        if not focused(slider):
            e2e.fail("Tab went from the sample to Show in File Manager, past the slider above it")
        e2e.key(TAB)
        e2e.wait_for("Tab to go on to Show in File Manager", lambda: focused(reveal))
    finally:
        e2e.stop(process)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
