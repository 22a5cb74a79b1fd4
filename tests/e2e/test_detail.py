"""The detail panel and the cover viewer as a screen-reader user meets them: with a family selected,
the inspector shows its details and its covers; the covers open in the full-window viewer, whose
arrows and close button can be pressed."""
import os

import pyatspi

import e2e


def click_name_line(card):
    """A real click on a card's name line, as the pointer would give it (a click on the
    single-line preview in the middle types on the card instead of selecting it)."""
    extents = card.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(extents.x + extents.width // 2,
                                        extents.y + extents.height - 32, "b1c")


def main():
    library = os.path.join(os.environ["HOME"], "Fonts")
    # Covers beside the family's font, named as the program names them.
    for number, colour in ((1, (40, 60, 160)), (2, (220, 90, 40))):
        e2e.write_png(os.path.join(library, f"DejaVu Serif cover-0{number}.png"), 240, 170, colour)

    app = e2e.application()
    families = ("DejaVu Sans", "DejaVu Serif", "Liberation Mono")
    # Cards appear as the library arrives: the grid is laid out once all of them are there, and
    # the grid screen shows it only once the library has loaded.
    def shown_cards():
        return {c.name for c in e2e.find_all(app, "list item")
                if c.getState().contains(pyatspi.STATE_SHOWING)}

    e2e.wait_for("a card for each family of the library", lambda: shown_cards() >= set(families))
    card = e2e.find_one(app, "list item", "DejaVu Serif", "the card of DejaVu Serif")
    click_name_line(card)
    # The details show in the inspector, which a first start keeps closed: the toolbar's button
    # opens it.
    toggle = e2e.wait_find(app, "Toggle Inspector")
    extents = toggle.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(extents.x + extents.width // 2,
                                        extents.y + extents.height // 2, "b1c")

    # The panel names the family and lists what the font covers.
    e2e.find_one(app, "label", "Supported Languages", "the languages section")
    e2e.find_one(app, "label", "Latin", "the Latin chip")
    e2e.find_one(app, "label", "Information", "the information section")
    covers = e2e.find_one(app, "push button", "Covers", "the covers carousel")
    # The covers are read in the background after the panel shows.
    e2e.wait_for("the carousel to say 'Cover 1 of 2'", lambda: covers.description == "Cover 1 of 2")

    e2e.press(covers)
    following = e2e.find_one(app, "push button", "Next cover", "the viewer's next arrow")
    e2e.find_one(app, "push button", "Previous cover", "the viewer's previous arrow")
    e2e.press(following)
    e2e.wait_for("the viewer to show the second cover",
                 lambda: any(n.description == "Cover 2 of 2"
                             for n in e2e.find_all(app, None, "Covers")))
    e2e.press(e2e.find_one(app, "push button", "Close", "the viewer's close button"))
    e2e.wait_for("the viewer to close",
                 lambda: not e2e.find_all(app, "push button", "Next cover"))
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
