"""The detail panel and the cover viewer as a screen-reader user meets them: selecting a family
shows its details and its covers; the covers open in the full-window viewer, whose arrows and
close button can be pressed."""
import os

import pyatspi

import atspi
from e2e import write_png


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
        write_png(os.path.join(library, f"DejaVu Serif cover-0{number}.png"), 240, 170, colour)

    app = atspi.application()
    families = ("DejaVu Sans", "DejaVu Serif", "Liberation Mono")
    # Cards appear as the library arrives: the grid is laid out once all of them are there.
    atspi.wait_for(lambda: {c.name for c in atspi.find_all(app, "list item")} >= set(families),
                   "a card for each family of the library")
    card = atspi.find_one(app, "list item", "DejaVu Serif", "the card of DejaVu Serif")
    click_name_line(card)

    # The panel names the family and lists what the font covers.
    atspi.find_one(app, "label", "Supported Languages", "the languages section")
    atspi.find_one(app, "label", "Latin", "the Latin chip")
    atspi.find_one(app, "label", "Information", "the information section")
    covers = atspi.find_one(app, "push button", "Covers", "the covers carousel")
    if covers.description != "Cover 1 of 2":
        atspi.fail(f"the carousel says {covers.description!r}, not 'Cover 1 of 2'")

    atspi.press(covers)
    following = atspi.find_one(app, "push button", "Next cover", "the viewer's next arrow")
    atspi.find_one(app, "push button", "Previous cover", "the viewer's previous arrow")
    atspi.press(following)
    atspi.wait_for(lambda: any(n.description == "Cover 2 of 2"
                               for n in atspi.find_all(app, None, "Covers")),
                   "the viewer to show the second cover")
    atspi.press(atspi.find_one(app, "push button", "Close", "the viewer's close button"))
    atspi.wait_for(lambda: not atspi.find_all(app, "push button", "Next cover"),
                   "the viewer to close")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
