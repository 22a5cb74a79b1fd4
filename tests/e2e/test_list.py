"""The list view as a screen-reader user meets it: switched on from the View menu, the library's
families are rows of the "Fonts" tree (table cells, as AT-SPI calls the items of a tree) named
after them; a family opens into its styles, a row is selected,
its buttons turn a style on and mark a favourite and say what they will do next, and a column
title sorts the rows the other way round. Then with the pointer and the keys of the X server: a
click on a row gives the list the keyboard, the menu key and a secondary click open a row's menu,
which is heard under that row, and the keyboard entering the list leaves no complaint of Qt's
about an accessible it could not make in the program's output."""
import os

import pyatspi

import e2e


ROW = "table cell"
# X key symbols.
TAB, BACKTAB, ESCAPE, MENU, DOWN = 0xFF09, 0xFE20, 0xFF1B, 0xFF67, 0xFF54


def tree(app):
    return e2e.find_one(app, "tree", "Fonts", "the list of fonts")


def row(app, name):
    return e2e.find_one(tree(app), ROW, name, f"the row {name!r}")


def rows(app):
    """The rows on screen, top to bottom."""
    items = e2e.find_all(tree(app), ROW)

    def top(node):
        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y

    return sorted(items, key=top)


def row_names(app):
    return [node.name for node in rows(app)]


def state(node, which):
    return node.getState().contains(which)


def click(node, button):
    """A real click of the pointer's `button` ("b1c", "b3c") in the middle of `node`."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(extents.x + extents.width // 2,
                                        extents.y + extents.height // 2, button)


def open_menu(app, name):
    """The menu open on the row `name`, where a screen reader finds it: under the row."""
    def menu():
        for role in ("popup menu", "menu"):
            for found in e2e.find_all(row(app, name), role):
                if state(found, pyatspi.STATE_SHOWING):
                    return found
        return None
    return e2e.wait_for(f"the menu of the row {name!r}", menu)


def complaints():
    """Qt's complaints in the program's output about an accessible it could not make."""
    with open(os.environ["E2E_LOG"], errors="replace") as log:
        return [line.strip() for line in log if "Cannot create accessible" in line]


def main():
    app = e2e.application()
    e2e.wait_for("the library in the card grid",
                 lambda: {c.name for c in e2e.find_all(app, "list item")} >= {
                     "DejaVu Sans", "DejaVu Serif", "Liberation Mono"})

    e2e.press(e2e.find_one(app, "menu item", "Toggle Grid/List View"))
    tree(app)
    e2e.wait_for("one row per family, by name",
                 lambda: row_names(app) == ["DejaVu Sans", "DejaVu Serif", "Liberation Mono"])
    family = row(app, "DejaVu Sans")
    # The row may come before the library has every face of the family: wait for what it says.
    e2e.wait_for("DejaVu Sans to say '2 styles, ...'",
                 lambda: row(app, "DejaVu Sans").description.startswith("2 styles"))
    e2e.wait_for("a family of two styles to be expandable",
                 lambda: row(app, "DejaVu Sans").getState().contains(pyatspi.STATE_EXPANDABLE))
    family = row(app, "DejaVu Sans")

    # The family opens into its styles, right below it.
    e2e.press(e2e.find_one(family, "push button", "Expand Styles"))
    e2e.wait_for("the styles of DejaVu Sans below its row",
                 lambda: row_names(app)[:4] == ["DejaVu Sans", "Bold", "Book", "DejaVu Serif"])
    family = row(app, "DejaVu Sans")
    e2e.find_one(family, "push button", "Collapse Styles", "the family to say it can close")

    # Selecting a style.
    book = row(app, "Book")
    e2e.press(book)
    e2e.wait_for("the Book row to be selected",
                 lambda: row(app, "Book").getState().contains(pyatspi.STATE_SELECTED))

    # Turning one style on and off again, and marking the family as a favourite.
    e2e.press(e2e.find_one(book, "push button", "Activate font"))
    book = row(app, "Book")
    deactivate = e2e.find_one(book, "push button", "Deactivate font",
                                "the style to say it can be deactivated")
    e2e.press(deactivate)
    e2e.find_one(row(app, "Book"), "push button", "Activate font",
                   "the style to say it can be activated again")
    family = row(app, "DejaVu Sans")
    e2e.press(e2e.find_one(family, "push button", "Add to favorites"))
    e2e.find_one(row(app, "DejaVu Sans"), "push button",
                   "Remove from favorites", "the family to be a favourite")

    # The Name title turns the order round.
    e2e.press(e2e.find_one(app, "table column header", "Name"))
    e2e.wait_for("the families by name, descending",
                 lambda: row_names(app)[:2] == ["Liberation Mono", "DejaVu Serif"])

    # A click on a row selects it and gives the list the keyboard: the arrow goes on from there.
    click(row(app, "DejaVu Serif"), "b1c")
    e2e.wait_for("the clicked row to be selected and focused",
                 lambda: state(row(app, "DejaVu Serif"), pyatspi.STATE_SELECTED) and
                 state(row(app, "DejaVu Serif"), pyatspi.STATE_FOCUSED))
    following = row_names(app)[row_names(app).index("DejaVu Serif") + 1]
    e2e.key(DOWN)
    e2e.wait_for(f"the down arrow to select {following!r}",
                 lambda: state(row(app, following), pyatspi.STATE_SELECTED))

    # The menu key opens that row's menu, heard under the row with its items; Escape closes it.
    e2e.key(MENU)
    menu = open_menu(app, following)
    e2e.wait_until("the row's menu items",
                   lambda: [item.name for item in e2e.find_all(menu, "menu item")],
                   lambda titles: all(expected in titles
                                      or expected.replace("Add to", "Remove from") in titles
                                      for expected in ("Add to Favorites", "Tags",
                                                       "Copy Font Name")))
    e2e.key(ESCAPE)
    e2e.wait_for("the menu to close",
                 lambda: not e2e.find_all(row(app, following), "popup menu"))

    # A secondary click opens the menu of the row under the pointer; its items act on that row.
    click(row(app, "Liberation Mono"), "b3c")
    menu = open_menu(app, "Liberation Mono")
    e2e.press(e2e.find_one(menu, "menu item", "Add to Favorites", "the menu's favourite item"))
    e2e.find_one(row(app, "Liberation Mono"), "push button", "Remove from favorites",
                 "the favourite chosen in the row's menu")

    # An item chosen through the screen reader leaves the menu open: Escape closes it.
    if e2e.find_all(row(app, "Liberation Mono"), "popup menu"):
        e2e.key(ESCAPE)
    e2e.wait_for("the menu to close",
                 lambda: not e2e.find_all(row(app, "Liberation Mono"), "popup menu"))

    # Out of the list and back in by the keyboard, which enters at a row.
    e2e.key(BACKTAB)
    e2e.wait_for("the keyboard to leave the list",
                 lambda: not any(state(node, pyatspi.STATE_FOCUSED) for node in rows(app)))
    e2e.key(TAB)
    e2e.wait_for("the keyboard back on a row",
                 lambda: any(state(node, pyatspi.STATE_FOCUSED) for node in rows(app)))
    if complaints():
        e2e.fail("Qt could not make accessibles the list named:\n" + "\n".join(complaints()))
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
