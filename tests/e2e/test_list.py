"""The list view as a screen-reader user meets it: switched on from the View menu, the library's
families are rows of the "Fonts" tree (table cells, as AT-SPI calls the items of a tree) named
after them; a family opens into its styles, a row is selected,
its buttons turn a style on and mark a favourite and say what they will do next, and a column
title sorts the rows the other way round."""
import pyatspi

import e2e


ROW = "table cell"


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
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
