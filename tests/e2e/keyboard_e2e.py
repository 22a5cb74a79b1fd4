"""The program driven by key presses alone, as a user without a mouse or with a screen reader
meets it: keys go to the program as the X server's own (XTest, through the accessibility
registry), and what the program says back is read over AT-SPI, its focus and selection events
included. No control is clicked or pressed through its accessible action.

The check is a list of steps, each starting where the one before left the keyboard: the
sidebar's selected row the window opens on, Settings from Ctrl+, (a switch turned off, Escape;
then what its window and scroll bars are called), the grid (Tab in, three cards right, the
card's menu turns the family on), the filters popover (a chip, Escape), the search field and its
clear button, the sidebar (its rows, "+ New tag" and the add button) and Find Duplicates from the
menus' Alt letters. A step for another part of the
window is added to STEPS."""
import configparser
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
TAB, RETURN, ESCAPE, MENU, SPACE, COMMA = 0xFF09, 0xFF0D, 0xFF1B, 0xFF67, 0x20, 0x2C
LEFT, UP, RIGHT, DOWN, END, F10 = 0xFF51, 0xFF52, 0xFF53, 0xFF54, 0xFF57, 0xFFC7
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


def tab_to(what, reached, heard, limit=60):
    """Presses Tab until `reached()` gives a node, and gives it."""
    for _ in range(limit):
        heard.pump()
        if reached() is not None:
            break
        press_key(TAB)
        try:
            e2e.wait_for("the keyboard to move", reached, timeout=1.5)
        except AssertionError:
            continue
    return wait(what, reached, heard)


def step_start(app, heard):
    """The window opens with the keyboard in the sidebar's list, on its selected row: a screen
    reader hears where the keyboard is before any key."""
    e2e.step("the keyboard starts on the sidebar's selected row")
    window = e2e.wait_for("the main window", lambda: e2e.window_named(app, "Vantyr"))
    rows = e2e.wait_for("the sidebar's list",
                        lambda: next((n for n in e2e.find_all(window, "list", "Sidebar items")
                                      if state(n, pyatspi.STATE_SHOWING)), None))
    wait("the list to have the keyboard", lambda: state(rows, pyatspi.STATE_FOCUSED), heard)
    row = e2e.wait_find(rows, "All Fonts", "push button")
    wait("All Fonts to be the keyboard's row",
         lambda: state(row, pyatspi.STATE_FOCUSED) and state(row, pyatspi.STATE_SELECTED), heard)


def step_grid(app, heard):
    """Tab into the grid, three cards to the right, the card's menu from the menu key, and the
    family turned on from it."""
    e2e.step("Tab into the grid")
    order = e2e.wait_for("a card for each family",
                         lambda: [c.name for c in grid_cards(app)]
                         if {c.name for c in grid_cards(app)} >= FAMILIES else None)
    first = tab_to("a focused card", lambda: focused_card(app), heard)
    start = order.index(first.name)
    # The selection follows the keyboard: its state may come a moment after the focus.
    wait(f"the card the keyboard entered at ({first.name}) to be selected",
         lambda: state(first, pyatspi.STATE_SELECTED), heard)
    wait(f"the program to say {first.name} is focused", lambda: heard.told("focused", first.name),
         heard)

    e2e.step("three cards to the right")
    for target in order[start + 1:start + 4]:
        press_key(RIGHT)
        card = wait(f"the keyboard on {target}",
                    lambda: (lambda c: c if c is not None and c.name == target else None)(
                        focused_card(app)), heard)
        wait(f"{target}, which has the keyboard, to be selected",
             lambda: state(card, pyatspi.STATE_SELECTED), heard)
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


def focused_in(root):
    """The accessible below `root` that has the keyboard, if one has."""
    return next((n for n in e2e.descendants(root)
                 if n is not None and state(n, pyatspi.STATE_FOCUSED)
                 and state(n, pyatspi.STATE_SHOWING)), None)


def step_settings(app, heard):
    """Ctrl+, opens Settings with the keyboard on its section list; Down to Sidebar, Tab to its
    first switch, Space turns it off; Escape closes the window."""
    e2e.step("Ctrl+, opens Settings")
    window = e2e.wait_for("the main window", lambda: e2e.window_named(app, "Vantyr"))
    e2e.wait_for("the main window to have the keyboard",
                 lambda: state(window, pyatspi.STATE_ACTIVE))
    press_key(COMMA, CONTROL)
    settings = e2e.wait_for("the settings window", lambda: e2e.window_named(app, "Settings"))
    general = e2e.wait_find(app, "General", within=settings)
    e2e.wait_for("the keyboard on General", lambda: state(general, pyatspi.STATE_FOCUSED))

    e2e.step("Down to Sidebar, Tab to its first switch, Space turns it off")
    press_key(DOWN)
    sidebar = e2e.wait_find(app, "Sidebar", within=settings)
    e2e.wait_for("the keyboard on Sidebar", lambda: state(sidebar, pyatspi.STATE_FOCUSED))
    press_key(TAB)
    switch = e2e.wait_for("a check box with the keyboard",
                          lambda: (lambda n: n if n is not None
                                   and n.getRoleName() == "check box" else None)(
                              focused_in(settings)))
    name = switch.name
    if not e2e.checked(switch):
        e2e.fail(f"{name} starts switched off")
    press_key(SPACE)
    e2e.wait_for(f"{name} off",
                 lambda: not e2e.checked(e2e.find(app, name, "check box", within=settings)))

    e2e.step("Escape closes Settings")
    press_key(ESCAPE)
    e2e.wait_for("the settings window to close", lambda: e2e.window_named(app, "Settings") is None)
    e2e.wait_for("the main window to have the keyboard back",
                 lambda: state(window, pyatspi.STATE_ACTIVE))
    return name


def step_filters(app, heard):
    """Back in the window, Tab reaches the Filters button; Space opens the popover with the
    keyboard on its first chip, Space turns the chip on, Escape closes it and gives the keyboard
    back to the button."""
    e2e.step("Tab to the Filters button")
    window = e2e.wait_for("the main window", lambda: e2e.window_named(app, "Vantyr"))

    def filters_button():
        node = focused_in(window)
        return node if node is not None and node.name.startswith("Filters") else None

    button = tab_to("the keyboard on the Filters button", filters_button, heard)

    e2e.step("Space opens the filters and turns its first chip on")
    press_key(SPACE)
    chip = e2e.wait_for("the keyboard on a chip of the open popover",
                        lambda: (lambda n: n if n is not None and n is not button
                                 and not n.name.startswith("Filters") else None)(
                            focused_in(app)))
    chip_name = chip.name
    press_key(SPACE)
    e2e.wait_for(f"{chip_name} on",
                 lambda: e2e.checked(focused_in(app)) or state(focused_in(app),
                                                               pyatspi.STATE_PRESSED))

    e2e.step("Escape closes the popover, the keyboard back on its button")
    press_key(ESCAPE)
    e2e.wait_for("the keyboard back on the Filters button", filters_button)
    # The window's strip of set filters now shows the chip's filter.
    e2e.wait_find(app, f"Remove filter {chip_name}", within=window)


def step_duplicates(app, heard):
    """Alt and the Font menu's letter open it, the item's letter opens Find Duplicates; Escape
    closes its sheet."""
    e2e.step("Alt+O opens the Font menu")
    press_key(ord("o"), ALT)
    e2e.wait_for("the open Font menu",
                 lambda: e2e.find(app, "Find Duplicates…", "menu item"))
    e2e.step("its letter opens Find Duplicates…")
    press_key(ord("f"))
    sheet = e2e.wait_for("the duplicates sheet",
                         lambda: next((w for w in (app.getChildAtIndex(i)
                                                   for i in range(app.childCount))
                                       if w is not None and "Duplicate" in (w.name or "")),
                                      None))
    press_key(ESCAPE)
    e2e.wait_for("the sheet to close", lambda: not any(
        w is not None and w.name == sheet.name and state(w, pyatspi.STATE_SHOWING)
        for w in (app.getChildAtIndex(i) for i in range(app.childCount))))


def focused_named(root, name):
    node = focused_in(root)
    return node if node is not None and node.name == name else None


def step_names(app, heard):
    """What a screen reader meets first in Settings: a window (not a pane), and scroll bars that
    say which way they scroll."""
    e2e.step("Settings reads as a window")
    window = e2e.wait_for("the main window", lambda: e2e.window_named(app, "Vantyr"))
    press_key(COMMA, CONTROL)
    settings = e2e.wait_for("the settings window", lambda: e2e.window_named(app, "Settings"))
    if settings.getRoleName() != "frame":
        e2e.fail(f"the settings window reads as a {settings.getRoleName()}")
    general = e2e.wait_find(app, "General", within=settings)
    e2e.wait_for("the keyboard on General", lambda: state(general, pyatspi.STATE_FOCUSED))

    e2e.step("the Keyboard section's scroll bar has a name")
    # End goes to Backup, the last section, and Up to Keyboard, whose list is longer than the
    # window.
    press_key(END)
    press_key(UP)
    keyboard = e2e.wait_find(app, "Keyboard", within=settings)
    e2e.wait_for("the keyboard on Keyboard", lambda: state(keyboard, pyatspi.STATE_FOCUSED))

    def shown_bars():
        return [b for b in e2e.find_all(app, "scroll bar") if state(b, pyatspi.STATE_SHOWING)]

    bars = e2e.wait_for("a scroll bar on screen", shown_bars)
    unnamed = [b for b in bars if not b.name]
    if unnamed:
        e2e.fail(f"{len(unnamed)} of {len(bars)} scroll bars have no name")
    if not any(b.name == "Vertical scroll bar" for b in bars):
        e2e.fail(f"no scroll bar says it scrolls up and down: {[b.name for b in bars]}")
    press_key(ESCAPE)
    e2e.wait_for("the settings window to close", lambda: e2e.window_named(app, "Settings") is None)
    e2e.wait_for("the main window to have the keyboard back",
                 lambda: state(window, pyatspi.STATE_ACTIVE))


def step_search(app, heard):
    """Tab to the search field, type, Tab to its clear button, Space clears and leaves the
    keyboard in the field."""
    e2e.step("Tab to the search field and type")
    window = e2e.wait_for("the main window", lambda: e2e.window_named(app, "Vantyr"))
    field = tab_to("the keyboard in the search field", lambda: focused_named(window, "Search"),
                   heard)
    pyatspi.Registry.generateKeyboardEvent(0, "Deja", pyatspi.KEY_STRING)
    e2e.wait_for("the typed search", lambda: field.queryText().getText(0, -1) == "Deja")

    e2e.step("Tab to its clear button, Space clears")
    press_key(TAB)
    wait("the keyboard on the clear button", lambda: focused_named(window, "Clear search field"), heard)
    press_key(SPACE)
    e2e.wait_for("the search cleared", lambda: field.queryText().getText(0, -1) == "")
    wait("the keyboard back in the field", lambda: focused_named(window, "Search"), heard)


def step_sidebar(app, heard):
    """Tab to the sidebar's list, with the keyboard on the selected row; Down and Up walk the
    rows. Tab goes on to "+ New tag", whose Space opens the field for a name; a name and Return
    make the tag. Tab reaches "Add tag or source", whose Space opens the popover with the
    keyboard on New Tag, and Escape gives it back."""
    e2e.step("Tab to the sidebar's list")
    window = e2e.wait_for("the main window", lambda: e2e.window_named(app, "Vantyr"))
    rows = e2e.wait_for("the sidebar's list",
                        lambda: next((n for n in e2e.find_all(window, "list", "Sidebar items")
                                      if state(n, pyatspi.STATE_SHOWING)), None))

    def focused_row():
        # The rows are the list's selectable buttons ("+ New tag" lies in the list too).
        return next((n for n in e2e.find_all(rows, "push button")
                     if state(n, pyatspi.STATE_FOCUSED) and state(n, pyatspi.STATE_SHOWING)
                     and state(n, pyatspi.STATE_SELECTABLE)), None)

    first = tab_to("the keyboard on a row of the sidebar", focused_row, heard)
    wait(f"the row the keyboard entered at ({first.name}) to be the selected one",
         lambda: state(first, pyatspi.STATE_SELECTED), heard)
    wait(f"the program to say {first.name} is focused",
         lambda: heard.told("focused", first.name), heard)

    e2e.step("Down and Up walk the rows")
    press_key(DOWN)
    row = wait("the keyboard on the next row",
               lambda: (lambda n: n if n is not None and n.name != first.name else None)(
                   focused_row()), heard)
    wait(f"{row.name}, which has the keyboard, to be selected",
         lambda: state(row, pyatspi.STATE_SELECTED), heard)
    wait(f"the program to say {row.name} is focused", lambda: heard.told("focused", row.name),
         heard)
    press_key(UP)
    wait(f"the keyboard back on {first.name}",
         lambda: (lambda n: n if n is not None and n.name == first.name else None)(
             focused_row()), heard)

    e2e.step("Tab to + New tag, Space opens the field for its name")
    tab_to("the keyboard on + New tag", lambda: focused_named(window, "+ New tag"), heard)
    press_key(SPACE)
    wait("the keyboard in the tag's name field",
         lambda: (lambda n: n if n is not None and n.getRoleName() == "text" else None)(
             focused_in(window)), heard)
    pyatspi.Registry.generateKeyboardEvent(0, "keys", pyatspi.KEY_STRING)
    press_key(RETURN)
    e2e.wait_find(app, "#keys", "push button", within=window)

    e2e.step("Tab to Add tag or source, Space opens its popover")
    tab_to("the keyboard on Add tag or source",
           lambda: focused_named(window, "Add tag or source"), heard)
    press_key(SPACE)
    # A screen reader follows the keyboard into the popover by its focus events (the bus lists
    # the popover under the add button, sidebar_menus_e2e.py).
    wait("the program to say the popover's New Tag is focused",
         lambda: heard.told("focused", "New Tag"), heard)
    press_key(ESCAPE)
    wait("the keyboard back on Add tag or source",
         lambda: focused_named(window, "Add tag or source"), heard)


# Each step starts where the one before left the keyboard.
STEPS = [step_start, step_settings, step_names, step_grid, step_filters, step_search, step_sidebar,
         step_duplicates]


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
        results = {step.__name__: step(app, heard) for step in STEPS}
    finally:
        # The program's own quit path (SIGTERM) writes everything before it ends.
        e2e.stop(process)
    switched = results["step_settings"]
    stored = configparser.ConfigParser()
    stored.read(os.path.join(os.environ["XDG_CONFIG_HOME"], "Vantyr", "Vantyr.conf"))
    if not any(key != "showmenubaricon" and value == "false"
               for key, value in stored["General"].items()):
        e2e.fail(f"switching {switched} off stored nothing: {dict(stored['General'])}")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
