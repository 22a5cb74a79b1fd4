"""The program driven by key presses alone, as a user without a mouse or with a screen reader
meets it: keys go to the program as the X server's own (XTest, through the accessibility
registry), and what the program says back is read over AT-SPI, its focus and selection events
included. No control is clicked or pressed through its accessible action.

The check is a list of steps, each starting where the one before left the keyboard; a step for
another part of the window is added to STEPS."""
import os
import shutil
import sys

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

FONTS = (
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
)
FAMILIES = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Mono",
            "Liberation Serif", "Carlito"}

# X key symbols of the keys the steps press.
TAB, RETURN, ESCAPE, MENU = 0xFF09, 0xFF0D, 0xFF1B, 0xFF67
LEFT, UP, RIGHT, DOWN, F10 = 0xFF51, 0xFF52, 0xFF53, 0xFF54, 0xFFC7
# Modifier masks of the X server.
SHIFT, CONTROL, ALT = 1, 4, 8


def press_key(keysym, modifiers=0):
    """One key press and release, with the modifiers held down (locked) around it."""
    if modifiers:
        pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_LOCKMODIFIERS)
    try:
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    finally:
        if modifiers:
            pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_UNLOCKMODIFIERS)


class Heard:
    """What the program tells screen readers: focus changes and selected states, with the name
    and description of the accessible they are about."""

    def __init__(self):
        self.events = []
        pyatspi.Registry.registerEventListener(self.note, "object:state-changed:focused",
                                               "object:state-changed:selected")

    def note(self, event):
        try:
            self.events.append((event.type, event.detail1, event.source.name,
                                event.source.description, event.source.getRoleName()))
        except Exception:
            pass

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def told(self, kind, name):
        """Whether the program said that `name` became focused / selected."""
        self.pump()
        return any(t == "object:state-changed:" + kind and d == 1 and n == name
                   for t, d, n, _, _ in self.events)

    def description_of(self, name):
        return next((desc for _, _, n, desc, _ in self.events if n == name), None)


def wait(what, condition, heard):
    def pumped():
        heard.pump()
        return condition()
    return e2e.wait_for(what, pumped)


def state(node, kind):
    return node.getState().contains(kind)


def grid_cards(app):
    """The cards of the grid on screen, in reading order."""
    grid = next((g for g in e2e.find_all(app, "list", "Fonts") if state(g, pyatspi.STATE_SHOWING)),
                None)
    if grid is None:
        return []
    cards = [c for c in e2e.find_all(grid, "list item") if state(c, pyatspi.STATE_SHOWING)]

    def place(card):
        box = card.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (box.y, box.x)

    return sorted(cards, key=place)


def focused_card(app):
    return next((c for c in grid_cards(app) if state(c, pyatspi.STATE_FOCUSED)), None)


def step_grid(app, heard):
    """Tab into the grid, three cards to the right, the card's menu from the menu key, and the
    family turned on from it."""
    e2e.step("Tab into the grid")
    order = e2e.wait_for("a card for each family",
                         lambda: [c.name for c in grid_cards(app)]
                         if {c.name for c in grid_cards(app)} >= FAMILIES else None)
    for _ in range(40):
        if focused_card(app) is not None:
            break
        press_key(TAB)
        try:
            e2e.wait_for("the keyboard to move", lambda: focused_card(app), timeout=1.5)
        except AssertionError:
            continue
    first = wait("a focused card", lambda: focused_card(app), heard)
    start = order.index(first.name)
    if not state(first, pyatspi.STATE_SELECTED):
        e2e.fail(f"the card the keyboard entered at ({first.name}) is not selected")
    wait(f"the program to say {first.name} is focused", lambda: heard.told("focused", first.name),
         heard)

    e2e.step("three cards to the right")
    for target in order[start + 1:start + 4]:
        press_key(RIGHT)
        card = wait(f"the keyboard on {target}",
                    lambda: (lambda c: c if c is not None and c.name == target else None)(
                        focused_card(app)), heard)
        if not state(card, pyatspi.STATE_SELECTED):
            e2e.fail(f"{target} has the keyboard but is not selected")
        wait(f"the program to say {target} is focused", lambda: heard.told("focused", target),
             heard)
        wait(f"the program to say {target} is selected", lambda: heard.told("selected", target),
             heard)
        # What a screen reader reads: the family's name, and its style count.
        if "style" not in (heard.description_of(target) or ""):
            e2e.fail(f"{target} does not tell its style count: {heard.description_of(target)!r}")

    e2e.step("the card's menu from the menu key")
    press_key(MENU)

    def open_menu():
        for role in ("popup menu", "menu"):
            for menu in e2e.find_all(focused_card(app) or card, role):
                if state(menu, pyatspi.STATE_SHOWING):
                    return menu
        return None

    menu = e2e.wait_for("the card's menu", open_menu)
    activate = e2e.find_one(menu, "menu item", "Activate", "the menu's Activate item")
    e2e.wait_for("Activate to be the active item",
                 lambda: state(activate, pyatspi.STATE_SELECTED)
                 or state(activate, pyatspi.STATE_FOCUSED))
    press_key(RETURN)
    e2e.wait_for("the menu to close", lambda: open_menu() is None)

    e2e.step("the family is on")
    e2e.wait_for(f"{target} to be on",
                 lambda: e2e.find_all(focused_card(app), "push button", "Deactivate font"))
    card = wait(f"the keyboard to stay on {target}",
                lambda: (lambda c: c if c is not None and c.name == target else None)(
                    focused_card(app)), heard)
    # Opened again from the keyboard, the menu offers to turn it off; Escape closes it.
    press_key(F10, SHIFT)
    menu = e2e.wait_for("the card's menu from Shift+F10", open_menu)
    e2e.find_one(menu, "menu item", "Deactivate", "the menu's Deactivate item")
    press_key(ESCAPE)
    e2e.wait_for("the menu to close", lambda: open_menu() is None)
    wait(f"the keyboard back on {target}", lambda: state(card, pyatspi.STATE_FOCUSED), heard)


# Each step starts where the one before left the keyboard.
STEPS = [step_grid]


def make_library():
    library = os.path.join(os.environ["HOME"], "Fonts")
    os.makedirs(library, exist_ok=True)
    for font in FONTS:
        shutil.copy(font, library)
    e2e.write_sources(library)
    e2e.write_preferences("appLanguage=en\nshowMenuBarIcon=false\n")


def main():
    make_library()
    process = e2e.start(sys.argv[1])
    try:
        app = e2e.application()
        heard = Heard()
        for step in STEPS:
            step(app, heard)
    finally:
        e2e.stop(process)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
