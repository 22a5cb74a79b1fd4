"""The card grid as a screen-reader user meets it: the library's families are list items named
after them, and each card's favourite and activation buttons can be pressed and say what they
will do next."""
import atspi


def main():
    app = atspi.application()
    families = ("DejaVu Sans", "DejaVu Serif", "Liberation Mono")
    # Cards appear as the library arrives: wait for all of them, not the first.
    atspi.wait_for(lambda: {c.name for c in atspi.find_all(app, "list item")} >= set(families),
                   "a card for each family of the library")
    card = atspi.find_one(app, "list item", "DejaVu Sans")
    if card.description != "2 styles":
        atspi.fail(f"DejaVu Sans says {card.description!r}, not '2 styles'")
    # The preview names what it draws.
    atspi.find_one(card, None, "DejaVu Sans Book", "the preview text of DejaVu Sans")

    activate = atspi.find_one(card, "push button", "Activate font")
    atspi.press(activate)
    deactivate = atspi.find_one(card, "push button", "Deactivate font",
                                "the card to say it can be deactivated")
    atspi.press(deactivate)
    atspi.find_one(card, "push button", "Activate font", "the card to say it can be activated")

    atspi.press(atspi.find_one(card, "push button", "Add to favorites"))
    atspi.find_one(card, "push button", "Remove from favorites", "the favourite to be set")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
