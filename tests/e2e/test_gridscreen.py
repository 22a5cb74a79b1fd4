"""The grid screen's main path as a screen-reader user meets it: search narrows the cards, the
filter popover's chips name their counts and narrow by category, its reset brings every family
back, and the sort popover reverses the order."""
import atspi
import pyatspi

FAMILIES = ["DejaVu Sans", "DejaVu Serif", "Liberation Mono"]


def card_names(app):
    """The families of the cards on screen in reading order (the grid reuses hidden cards,
    which are left out)."""
    shown = []
    for card in atspi.find_all(app, "list item"):
        if card.name in FAMILIES and card.getState().contains(pyatspi.STATE_SHOWING):
            box = card.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            shown.append((box.y, box.x, card.name))
    return [name for _, _, name in sorted(shown)]


def wait_for_cards(app, expected, what):
    try:
        return atspi.wait_for(lambda: card_names(app) == expected and card_names(app), what,
                              timeout=30)
    except SystemExit:
        print(f"cards shown: {card_names(app)}")
        raise


def main():
    app = atspi.application()
    wait_for_cards(app, FAMILIES, "the three families of the library")

    # Search: the field takes the text, the cards narrow after the debounce.
    search = atspi.find_one(app, "text", "Search", "the search field")
    search.queryEditableText().setTextContents("Serif")
    wait_for_cards(app, ["DejaVu Serif"], "the search to leave DejaVu Serif alone")
    atspi.press(atspi.find_one(app, "push button", "Clear search", "the search's clear button"))
    wait_for_cards(app, FAMILIES, "every family back after clearing the search")

    # Filters: a chip says how many families it gives and narrows to them.
    atspi.press(atspi.find_one(app, "push button", "Filters", "the Filters button"))
    mono = atspi.wait_for(
        lambda: [n for n in atspi.find_all(app, None, "Mono") if n.getRoleName() != "label"],
        "the Mono chip")[0]
    if mono.description != "1":
        atspi.fail(f"the Mono chip counts {mono.description!r} families, not 1")
    atspi.press(mono)
    wait_for_cards(app, ["Liberation Mono"], "the Mono filter to leave Liberation Mono alone")
    atspi.find_one(app, None, "Remove filter Mono", "the active filter chip under the toolbar")
    atspi.press(atspi.find_one(app, None, "Reset all filters", "the popover's reset"))
    wait_for_cards(app, FAMILIES, "every family back after the reset")
    atspi.press(atspi.find_one(app, "push button", "Filters", "the Filters button"))

    # Sort: choosing the key in use reverses the order.
    atspi.press(atspi.find_one(app, "push button", "Sort", "the Sort button"))
    atspi.press(atspi.find_one(app, None, "By name", "the name row of the sort popover"))
    wait_for_cards(app, list(reversed(FAMILIES)), "the families in reverse order")
    atspi.press(atspi.find_one(app, None, "By name", "the name row of the sort popover"))
    wait_for_cards(app, FAMILIES, "the families in order again")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
