"""The grid screen's main path as a screen-reader user meets it: search narrows the cards, the
filter popover's chips name their counts and narrow by category, its reset brings every family
back, the sort popover reverses the order, the custom sample sheet's text box is heard by its
name, and the text sample picker stays in reach under its button after the sheet it opened
closes."""
import pyatspi

import e2e

FAMILIES = ["DejaVu Sans", "DejaVu Serif", "Liberation Mono"]


def card_names(app):
    """The families of the cards on screen in reading order (the grid reuses hidden cards,
    which are left out)."""
    shown = []
    for card in e2e.find_all(app, "list item"):
        if card.name in FAMILIES and card.getState().contains(pyatspi.STATE_SHOWING):
            box = card.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            shown.append((box.y, box.x, card.name))
    return [name for _, _, name in sorted(shown)]


def wait_for_cards(app, expected, what):
    try:
        return e2e.wait_for(what, lambda: card_names(app) == expected and card_names(app))
    except AssertionError:
        print(f"cards shown: {card_names(app)}")
        raise


def heard(node):
    """What a screen reader says of a node: its name, its role, whether it can be edited."""
    return (node.name, node.getRoleName(), node.getState().contains(pyatspi.STATE_EDITABLE))


def check_sample_text_box(app):
    """The custom sample sheet's text box, reached as the focus (its innermost focused part) or
    under the pointer (what lies at its middle), is "Sample text", an editable text."""
    box = e2e.wait_find(app, "Sample text", "text")
    expected = ("Sample text", "text", True)
    if heard(box) != expected:
        e2e.fail(f"the sample text box is heard as {heard(box)}")

    def innermost_focused():
        focused = [n for n in e2e.descendants(box)
                   if n.getState().contains(pyatspi.STATE_FOCUSED)]
        return focused[-1] if focused else None

    focus = e2e.wait_for("the keyboard in the sample text box", innermost_focused)
    component = box.queryComponent()
    extents = component.getExtents(pyatspi.DESKTOP_COORDS)
    under = component.getAccessibleAtPoint(extents.x + extents.width // 2,
                                           extents.y + extents.height // 2,
                                           pyatspi.DESKTOP_COORDS)
    for what, node in (("as the focus", focus), ("under the pointer", under)):
        if node is None or heard(node) != expected:
            e2e.fail(f"the sample text box {what} is heard as "
                     f"{heard(node) if node is not None else None}, not {expected}")


def main():
    app = e2e.application()
    wait_for_cards(app, FAMILIES, "the three families of the library")

    # Search: the field takes the text, the cards narrow after the debounce.
    search = e2e.find_one(app, "text", "Search", "the search field")
    search.queryEditableText().setTextContents("Serif")
    wait_for_cards(app, ["DejaVu Serif"], "the search to leave DejaVu Serif alone")
    e2e.press(e2e.find_one(app, "push button", "Clear search field", "the search's clear button"))
    wait_for_cards(app, FAMILIES, "every family back after clearing the search")

    # Filters: a chip says how many families it gives and narrows to them.
    e2e.press(e2e.find_one(app, "push button", "Filters", "the Filters button"))
    # The chips show as the popover opens; their counts may come a moment later, with the
    # filters' count in the background. The chip is found afresh each time.
    def mono_chip():
        chips = [n for n in e2e.find_all(app, None, "Mono") if n.getRoleName() != "label"]
        return chips[0] if chips else None

    e2e.wait_until("the Mono chip to count 1 family",
                   lambda: (lambda chip: chip.description if chip else None)(mono_chip()),
                   lambda count: count == "1")
    mono = mono_chip()
    e2e.press(mono)
    wait_for_cards(app, ["Liberation Mono"], "the Mono filter to leave Liberation Mono alone")
    e2e.find_one(app, None, "Remove filter Mono", "the active filter chip under the toolbar")
    e2e.press(e2e.find_one(app, None, "Reset all filters", "the popover's reset"))
    wait_for_cards(app, FAMILIES, "every family back after the reset")
    e2e.press(e2e.find_one(app, "push button", "Filters", "the Filters button"))

    # Sort: choosing the key in use reverses the order.
    e2e.press(e2e.find_one(app, "push button", "Sort", "the Sort button"))
    e2e.press(e2e.find_one(app, None, "By name", "the name row of the sort popover"))
    wait_for_cards(app, list(reversed(FAMILIES)), "the families in reverse order")
    e2e.press(e2e.find_one(app, None, "By name", "the name row of the sort popover"))
    wait_for_cards(app, FAMILIES, "the families in order again")

    # Text samples: "+ Add custom" opens a sheet over the picker; after Cancel the picker is
    # still under its button, and a sample chosen there becomes the preview text.
    sample_button = e2e.find_one(app, "push button", "Choose text sample", "the sample button")
    e2e.press(sample_button)
    e2e.press(e2e.wait_find(app, "+ Add custom", within=sample_button))
    check_sample_text_box(app)
    e2e.press(e2e.find_one(app, "push button", "Cancel", "the sheet's Cancel"))
    e2e.wait_for("the sheet to close", lambda: not e2e.find(app, "Create", "push button"))
    pangram = "The quick brown fox jumps over the lazy dog"
    e2e.press(e2e.wait_find(app, pangram, within=sample_button))
    field = e2e.wait_find(app, "Preview text", "text")
    e2e.wait_for("the sample as the preview text",
                 lambda: field.queryText().getText(0, -1) == pangram)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
