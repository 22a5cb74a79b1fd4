"""The card grid as a screen-reader user meets it: the library's families are list items named
after them, and each card's favourite and activation buttons can be pressed and say what they
will do next."""
import e2e


def main():
    app = e2e.application()
    families = ("DejaVu Sans", "DejaVu Serif", "Liberation Mono")
    # Cards appear as the library arrives: wait for all of them, not the first.
    e2e.wait_for("a card for each family of the library",
                 lambda: {c.name for c in e2e.find_all(app, "list item")} >= set(families))
    card = e2e.find_one(app, "list item", "DejaVu Sans")
    # The card may show before the library has every face of the family.
    e2e.wait_for("DejaVu Sans to say '2 styles'", lambda: card.description == "2 styles")
    # The preview names what it draws.
    e2e.find_one(card, None, "DejaVu Sans Book", "the preview text of DejaVu Sans")

    activate = e2e.find_one(card, "push button", "Activate font")
    e2e.press(activate)
    deactivate = e2e.find_one(card, "push button", "Deactivate font",
                                "the card to say it can be deactivated")
    e2e.press(deactivate)
    e2e.find_one(card, "push button", "Activate font", "the card to say it can be activated")

    e2e.press(e2e.find_one(card, "push button", "Add to favorites"))
    e2e.find_one(card, "push button", "Remove from favorites", "the favourite to be set")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
