"""The cover gallery as a screen-reader user meets it: switched to the gallery, the family with
covers comes first and its cover area names the cover on screen; pressing it opens the covers in
the full-window viewer; the card's menu removes the covers, which go to the Trash, and the card
then says it has none; the card's buttons reach the library. The covers lie beside the fonts
before the program starts, as a user's would."""
import os
import shutil
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

FAMILY = "DejaVu Serif"


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def gallery_cards(app):
    """The cards of the gallery on screen, in reading order (rows from the top, left to right):
    list items with a cover area. Pooled cards waiting for reuse are hidden and left out."""
    cards = [card for card in e2e.find_all(app, "list item")
             if showing(card) and (e2e.find_all(card, None, "Covers")
                                   or e2e.find_all(card, None, "No covers"))]

    def place(card):
        box = card.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (box.y, box.x)

    return sorted(cards, key=place)


def switch_to_gallery(app):
    """The view mode switch of the toolbar when it offers the gallery; else the menu command that
    steps through the view modes, pressed until the gallery shows."""
    switch = [node for role in ("push button", "radio button", "toggle button")
              for node in e2e.find_all(app, role, "Gallery")]
    if switch and switch[0].getState().contains(pyatspi.STATE_ENABLED):
        e2e.press(switch[0])
    else:
        # Grid, list, paragraph, gallery: three steps from the grid a fresh home starts in.
        command = e2e.find_one(app, "menu item", "Toggle Grid/List View",
                                 "the menu command that switches view modes")
        for _ in range(3):
            e2e.press(command)
    e2e.wait_for("the gallery's cards", lambda: gallery_cards(app))


def card_of(app, name=FAMILY):
    return e2e.wait_for(f"the gallery card of {name}",
                        lambda: next((c for c in gallery_cards(app) if c.name == name), None))


def cover_area(card):
    return e2e.wait_for("the card's cover area",
                        lambda: (e2e.find_all(card, None, "Covers")
                                 or e2e.find_all(card, None, "No covers") or [None])[0])


def open_menu(app):
    return e2e.open_card_menu(lambda: card_of(app))


def make_library():
    """A source folder of a few Debian fonts, with two covers beside DejaVu Serif."""
    library = os.path.join(os.environ["HOME"], "Fonts")
    os.makedirs(library, exist_ok=True)
    for font in ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                 "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"):
        shutil.copy(font, library)
    covers = [os.path.join(library, f"{FAMILY} cover-0{n}.png") for n in (1, 2)]
    for path, colour in zip(covers, ((40, 60, 160), (220, 90, 40))):
        e2e.write_png(path, 320, 230, colour)
    e2e.write_sources(library)
    e2e.write_preferences("appLanguage=en\nshowMenuBarIcon=false\n")
    return covers


def check(covers):
    app = e2e.application()
    e2e.wait_for("a card for each family of the library",
                 lambda: {c.name for c in e2e.find_all(app, "list item")}
                 >= {"DejaVu Sans", FAMILY, "Liberation Mono"})
    switch_to_gallery(app)

    # The family with covers comes first, and says which of its covers shows.
    e2e.wait_for(f"{FAMILY} first in the gallery", lambda: gallery_cards(app)[0].name == FAMILY)
    area = e2e.wait_for("the cover area saying 'Cover 1 of 2'",
                        lambda: next((a for a in e2e.find_all(card_of(app), "push button", "Covers")
                                      if a.description == "Cover 1 of 2"), None))
    # Each card looks for its covers on its own: every other one says it has none once it knows.
    e2e.wait_until("every family without covers to say so",
                   lambda: [(c.name, cover_area(c).name) for c in gallery_cards(app)
                            if c.name != FAMILY],
                   lambda areas: areas and all(name == "No covers" for _, name in areas))

    # Pressing the cover area opens the viewer on the covers.
    e2e.press(area)
    following = e2e.find_one(app, "push button", "Next cover", "the viewer's next arrow")
    e2e.press(following)
    e2e.wait_for("the viewer to show the second cover",
                 lambda: any(n.description == "Cover 2 of 2"
                             for n in e2e.find_all(app, None, "Covers")))
    e2e.press(e2e.find_one(app, "push button", "Close", "the viewer's close button"))
    e2e.wait_for("the viewer to close",
                 lambda: not e2e.find_all(app, "push button", "Next cover"))

    # The favourite button of the card.
    e2e.press(e2e.find_one(card_of(app), "push button", "Add to favorites",
                               "the card's favourite button"))
    e2e.find_one(card_of(app), "push button", "Remove from favorites",
                   "the favourite to be taken")

    # "Remove cover" sends the covers to the Trash; the card then has none.
    menu = open_menu(app)
    expected = {"Activate", "Remove from Favorites", "Export...", "Remove cover",
                "Copy Font Name", "Show in File Manager"}
    e2e.wait_until("the menu's items", lambda: [c.name for c in e2e.find_all(menu, "menu item")],
                   lambda titles: expected <= set(titles))
    e2e.press(e2e.find_one(menu, "menu item", "Remove cover", "the Remove cover item"))
    e2e.wait_for("the card to say it has no covers",
                 lambda: cover_area(card_of(app)).name == "No covers")
    trash = os.path.join(os.environ["XDG_DATA_HOME"], "Trash", "files")
    for path in covers:
        e2e.wait_until(f"{os.path.basename(path)} to leave the library for the Trash",
                       lambda: (os.path.exists(path),
                                os.path.exists(os.path.join(trash, os.path.basename(path)))),
                       lambda found: found == (False, True))
    print("1 passed, 0 failed")


def main():
    covers = make_library()
    process = e2e.start(sys.argv[1])
    try:
        check(covers)
    finally:
        e2e.stop(process)


if __name__ == "__main__":
    main()
