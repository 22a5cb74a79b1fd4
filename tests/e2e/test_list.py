"""The list view as a screen-reader user meets it: switched on from the View menu, the library's
families are rows of the "Fonts" tree (table cells, as AT-SPI calls the items of a tree) named
after them; a family opens into its styles, a row is selected,
its buttons turn a style on and mark a favourite and say what they will do next, and a column
title sorts the rows the other way round."""
import pyatspi

import atspi


ROW = "table cell"


def tree(app):
    return atspi.find_one(app, "tree", "Fonts", "the list of fonts")


def row(app, name):
    return atspi.find_one(tree(app), ROW, name, f"the row {name!r}")


def rows(app):
    """The rows on screen, top to bottom."""
    items = atspi.find_all(tree(app), ROW)

    def top(node):
        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y

    return sorted(items, key=top)


def row_names(app):
    return [node.name for node in rows(app)]


def main():
    app = atspi.application()
    atspi.wait_for(lambda: {c.name for c in atspi.find_all(app, "list item")} >= {
        "DejaVu Sans", "DejaVu Serif", "Liberation Mono"}, "the library in the card grid")

    atspi.press(atspi.find_one(app, "menu item", "Toggle Grid/List View"))
    tree(app)
    atspi.wait_for(lambda: row_names(app) == ["DejaVu Sans", "DejaVu Serif", "Liberation Mono"],
                   "one row per family, by name")
    family = row(app, "DejaVu Sans")
    if not family.description.startswith("2 styles"):
        atspi.fail(f"DejaVu Sans says {family.description!r}, not '2 styles, ...'")
    if not family.getState().contains(pyatspi.STATE_EXPANDABLE):
        atspi.fail("a family of two styles can be expanded")

    # The family opens into its styles, right below it.
    atspi.press(atspi.find_one(family, "push button", "Expand Styles"))
    atspi.wait_for(lambda: row_names(app)[:4] == ["DejaVu Sans", "Bold", "Book", "DejaVu Serif"],
                   "the styles of DejaVu Sans below its row")
    family = row(app, "DejaVu Sans")
    atspi.find_one(family, "push button", "Collapse Styles", "the family to say it can close")

    # Selecting a style.
    book = row(app, "Book")
    atspi.press(book)
    atspi.wait_for(lambda: row(app, "Book").getState().contains(
        pyatspi.STATE_SELECTED), "the Book row to be selected")

    # Turning one style on and off again, and marking the family as a favourite.
    atspi.press(atspi.find_one(book, "push button", "Activate font"))
    book = row(app, "Book")
    deactivate = atspi.find_one(book, "push button", "Deactivate font",
                                "the style to say it can be deactivated")
    atspi.press(deactivate)
    atspi.find_one(row(app, "Book"), "push button", "Activate font",
                   "the style to say it can be activated again")
    family = row(app, "DejaVu Sans")
    atspi.press(atspi.find_one(family, "push button", "Add to favorites"))
    atspi.find_one(row(app, "DejaVu Sans"), "push button",
                   "Remove from favorites", "the family to be a favourite")

    # The Name title turns the order round.
    atspi.press(atspi.find_one(app, "table column header", "Name"))
    atspi.wait_for(lambda: row_names(app)[:2] == ["Liberation Mono", "DejaVu Serif"],
                   "the families by name, descending")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
