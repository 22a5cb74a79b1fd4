"""A card's context menu as a screen-reader user reaches it: the card offers its menu as an
action, the open menu is found under the card with its items named as documented, and choosing
"Add to Favorites", "Activate" and a category reaches the library: the card's buttons say what
they will do next, and the category is marked when the menu opens again."""
import pyatspi

import e2e

FAMILY = "DejaVu Sans"


def card_of(app):
    return e2e.find_one(app, "list item", FAMILY, f"the card of {FAMILY}")


def open_menu(app):
    return e2e.open_card_menu(lambda: card_of(app))


def item(menu, name):
    return e2e.find_one(menu, "menu item", name, f"the menu item {name!r}")


def main():
    app = e2e.application()
    menu = open_menu(app)
    expected = {"Activate", "Add to Favorites", "Tags", "Category", "Export...",
                "Show all styles in this family", "Copy Font Name", "Show in File Manager"}
    e2e.wait_until("the menu's items", lambda: [c.name for c in e2e.find_all(menu, "menu item")],
                   lambda titles: expected <= set(titles))
    e2e.press(item(menu, "Add to Favorites"))
    e2e.find_one(card_of(app), "push button", "Remove from favorites",
                 "the favourite chosen in the menu")

    e2e.press(item(open_menu(app), "Activate"))
    e2e.find_one(card_of(app), "push button", "Deactivate font",
                 "the activation chosen in the menu")

    e2e.press(item(open_menu(app), "Serif"))

    def serif_marked():
        serif = item(open_menu(app), "Serif")
        return serif.getState().contains(pyatspi.STATE_CHECKED)

    e2e.wait_for("Serif to be marked as the family's category", serif_marked)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
